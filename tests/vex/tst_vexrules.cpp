// The Vex screens' rules that are pure functions of the model's values: the run-status tags,
// the balance texts of the account chip and the sorting of login messages.

#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links the statically built Vex plugin so that the `import Tavrin.Vex` line inside kRules can
// resolve when the component is created.
Q_IMPORT_QML_PLUGIN(Tavrin_VexPlugin)

namespace {

// The scripts of the module, called through one object: tags(status), chip(model),
// hands(model), note(message).
const char *kRules = R"(
import QtQml
import Tavrin.Vex
import "qrc:/qt/qml/Tavrin/Vex/VexRunStatus.js" as VexRunStatus
import "qrc:/qt/qml/Tavrin/Vex/VexLoginNote.js" as VexLoginNote
QtObject {
    function tags(status) { return VexRunStatus.tags(status) }
    function statusOf(model) { return VexRunStatus.of(model) }
    function chip(model) { return VexAccountFormat.chip(model) }
    function hands(model) { return VexAccountFormat.hands(model) }
    function note(message) { return VexLoginNote.classify(message) }
}
)";

// Builds a QVariantMap from literal pairs so the tests can write nested model and status maps
// inline. Keys are read as Latin-1, so they must be plain ASCII. QMap::insert replaces an existing
// key, so a repeated key keeps its last value.
QVariantMap map(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap m;
    for (const auto &[key, value] : entries)
        m.insert(QString::fromLatin1(key), value);
    return m;
}

} // namespace

// The fixture creates the kRules object once, in initTestCase. Every test slot then reaches the
// QML functions through call(), passing one map or string and reading back plain variants.
class tst_VexRules final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_rules, so it is destroyed after it: members are torn down in reverse
    // order, and the created QML object must go before its engine.
    QQmlEngine m_engine;
    // Owns the object created from kRules. It stays null if the component failed, which
    // initTestCase reports.
    std::unique_ptr<QObject> m_rules;

    // Invokes a QML function by name through the meta-object. QML functions declared without types
    // take and return QVariant, so both the argument and the return are QVariant. If the call
    // cannot be made, result stays an invalid QVariant and the test's comparisons fail.
    QVariant call(const char *function, const QVariant &argument)
    {
        QVariant result;
        QMetaObject::invokeMethod(m_rules.get(), function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, argument));
        // Objects and arrays returned from JavaScript arrive as a QJSValue inside the QVariant.
        // toVariant turns them into QVariantMap or QVariantList, so callers can use toMap and
        // toList. Plain strings pass through unchanged.
        return result.canConvert<QJSValue>() ? result.value<QJSValue>().toVariant() : result;
    }

private slots:
    void initTestCase()
    {
        // Lets the engine find the Tavrin.Vex module under its resource prefix.
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        // The URL only gives the inline source a location. The two script imports inside kRules
        // use absolute qrc paths.
        component.setData(kRules, QUrl(QStringLiteral("qrc:/tests/vex/Rules.qml")));
        m_rules.reset(component.create());
        // A failure here in initTestCase skips every test and prints the component's errors,
        // instead of failing each test on a null object.
        QVERIFY2(m_rules, qPrintable(component.errorString()));
    }
    // Runs after every test row. accountChip switches the default locale for each row, so this
    // returns the formatting to C before the next row or test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The three tags: recording, the link to the gateway and the overlay. A binding in flight
    // hides a failed binding and every link state; a failed binding hides every link state.
    void runStatusTags_data()
    {
        // One column per field the tags function reads. uplink is only the kind string and is
        // wrapped into a nested map in the test body.
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("pipActive");
        QTest::addColumn<QString>("uplink");
        QTest::addColumn<bool>("bindingPending");
        QTest::addColumn<bool>("bindingFailed");
        QTest::addColumn<QStringList>("connection"); // text, tone, symbol

        // Expected triples that several rows share, so the priority rows below compare against the
        // same texts.
        const QStringList linked{"云识别已连接", "success", "icloud"};
        const QStringList connecting{"连接中", "info", "arrow.triangle.2.circlepath"};
        const QStringList binding{"正在绑定设备", "info", "link"};
        const QStringList bindFailed{"设备绑定失败", "error", "link"};
        QTest::newRow("idle") << false << false << "idle" << false << false
                              << QStringList{"云识别未连接", "neutral", "icloud.slash"};
        QTest::newRow("connecting") << true << true << "connecting" << false << false << connecting;
        // A handshaking uplink has no tag of its own and yields the same triple as connecting.
        QTest::newRow("handshaking shows as connecting") << true << true << "handshaking" << false << false << connecting;
        QTest::newRow("retrying") << true << false << "retrying" << false << false
                                  << QStringList{"断开重连中", "warning", "wifi.exclamationmark"};
        QTest::newRow("failed") << true << false << "failed" << false << false
                                << QStringList{"连接失败", "error", "xmark.icloud"};
        QTest::newRow("streaming") << true << true << "streaming" << false << false << linked;
        QTest::newRow("binding hides streaming") << true << true << "streaming" << true << false << binding;
        // With both binding flags set, the pending tag wins over the failure tag.
        QTest::newRow("binding wins over a failed binding") << true << false << "failed" << true << true << binding;
        QTest::newRow("failed binding hides streaming") << true << false << "streaming" << false << true << bindFailed;
        // A failed binding replaces even the idle link tag while nothing is recording.
        QTest::newRow("failed binding hides idle") << false << false << "idle" << false << true << bindFailed;
    }
    void runStatusTags()
    {
        QFETCH(bool, recording);
        QFETCH(bool, pipActive);
        QFETCH(QString, uplink);
        QFETCH(bool, bindingPending);
        QFETCH(bool, bindingFailed);
        QFETCH(QStringList, connection);

        // The uplink goes in as a nested map with a kind key, the same shape statusOf produces
        // from the model's uplinkState.
        const QVariantMap status = map({{"recording", recording}, {"pipActive", pipActive},
                                        {"uplink", map({{"kind", uplink}})},
                                        {"bindingPending", bindingPending}, {"bindingFailed", bindingFailed}});
        const QVariantList tags = call("tags", status).toList();
        // Exactly three tags, in the fixed order recording, link, overlay. Indexing them below
        // relies on that order.
        QCOMPARE(tags.size(), 3);
        // Reduces a tag map to [text, tone, symbol]. A missing key becomes an empty string, so an
        // absent field shows up as a mismatch rather than a crash.
        auto triple = [](const QVariant &tag) {
            const QVariantMap m = tag.toMap();
            return QStringList{m.value("text").toString(), m.value("tone").toString(), m.value("symbol").toString()};
        };
        // The recording tag depends only on recording. Both states keep the same symbol and differ
        // in text and tone.
        QCOMPARE(triple(tags[0]), recording ? QStringList({"录屏中", "success", "record.circle"})
                                            : QStringList({"未录屏", "neutral", "record.circle"}));
        QCOMPARE(triple(tags[1]), connection);
        // The overlay tag depends only on pipActive, whatever the link or binding state.
        QCOMPARE(triple(tags[2]), pipActive ? QStringList({"悬浮窗已开启", "success", "pip"})
                                            : QStringList({"悬浮窗未开启", "warning", "pip"}));
    }

    // The snapshot takes the binding facts from the model's binding platform and error texts.
    void runStatusOfTheModel()
    {
        // The model's names differ from the snapshot's: broadcasting becomes recording and
        // uplinkState becomes uplink. With a binding platform set and an empty binding error, the
        // snapshot must report a pending binding and no failure.
        const QVariantMap model = map({{"broadcasting", true}, {"pipActive", false},
                                       {"uplinkState", map({{"kind", "streaming"}})},
                                       {"bindingPlatform", "aa"}, {"bindingError", ""}});
        const QVariantMap status = call("statusOf", model).toMap();
        QCOMPARE(status.value("recording").toBool(), true);
        QCOMPARE(status.value("pipActive").toBool(), false);
        QCOMPARE(status.value("uplink").toMap().value("kind").toString(), QString("streaming"));
        QCOMPARE(status.value("bindingPending").toBool(), true);
        QCOMPARE(status.value("bindingFailed").toBool(), false);
    }

    void accountChip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("gasKnown");
        QTest::addColumn<qint64>("gas");
        QTest::addColumn<qint64>("handCost");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("hands"); // "": none

        // Hands are the balance divided by the cost per hand: 2000 / 10 = 200.
        QTest::newRow("hands covered") << "en_US" << true << qint64(2000) << qint64(10) << "约 200 手" << "200";
        // 5 / 10 = 0.5 shows as 0, so partial hands are dropped rather than rounded up.
        QTest::newRow("less than one hand") << "en_US" << true << qint64(5) << qint64(10) << "约 0 手" << "0";
        // 123456789 / 3 = 41152263 exactly, grouped with the en_US comma.
        QTest::newRow("hands are grouped") << "en_US" << true << qint64(123456789) << qint64(3)
                                           << "约 41,152,263 手" << "41,152,263";
        // 5000000 / 2 = 2500000. de_DE groups with dots, which shows the text follows the default
        // locale.
        QTest::newRow("hands grouped by the locale") << "de_DE" << true << qint64(5000000) << qint64(2)
                                                     << "约 2.500.000 手" << "2.500.000";
        // A zero cost per hand switches the chip to showing the balance itself, and hands gives no
        // value.
        QTest::newRow("no cost per hand") << "en_US" << true << qint64(1234567) << qint64(0) << "算力 1,234,567" << "";
        // A negative cost is treated like zero: balance shown, no hands.
        QTest::newRow("negative cost per hand") << "en_US" << true << qint64(1200) << qint64(-5) << "算力 1,200" << "";
        QTest::newRow("balance grouped by the locale") << "de_DE" << true << qint64(1234567) << qint64(0) << "算力 1.234.567" << "";
        // An unknown balance shows a dash even though gas and cost would give 200 hands.
        QTest::newRow("balance unknown") << "en_US" << false << qint64(2000) << qint64(10) << "算力 \u2014" << "";
    }
    void accountChip()
    {
        QFETCH(QString, locale);
        QFETCH(bool, gasKnown);
        QFETCH(qint64, gas);
        QFETCH(qint64, handCost);
        // Set before either call so both texts are formatted in this row's locale. cleanup
        // restores C afterwards.
        QLocale::setDefault(QLocale(locale));
        const QVariantMap model = map({{"gasKnown", gasKnown}, {"gas", gas}, {"handCost", handCost}});
        QTEST(call("chip", model).toString(), "chip");
        const QVariant hands = call("hands", model);
        // hands returns no value when there is nothing to count. A null or undefined result is
        // mapped to an empty QString so it matches the "" entries in the data.
        QTEST(hands.isNull() ? QString() : hands.toString(), "hands");
    }

    // Each message the model can report, and where the screen shows it.
    void loginNote_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("kind");

        // The "none" rows mark messages the screen keeps silent; their note text must come back
        // empty.
        QTest::newRow("login required") << "登录你的账号" << "none";
        QTest::newRow("token valid") << "登录凭证有效" << "none";
        QTest::newRow("empty") << "" << "none";
        QTest::newRow("logged out") << "已退出登录" << "neutral";
        // Expired gets its own kind and, like none, carries no text (see showsText below).
        QTest::newRow("expired") << "登录已过期，请重新登录" << "expired";
        // An about-to-expire message is only neutral, not expired.
        QTest::newRow("about to expire") << "登录即将到期，请重新登录" << "neutral";
        QTest::newRow("code sent") << "验证码已发送至邮箱" << "success";
        QTest::newRow("logged in") << "登录成功" << "success";
        QTest::newRow("invalid e-mail") << "请输入有效邮箱" << "error";
        QTest::newRow("wrong code") << "验证码错误或已过期,请重新获取" << "error";
        QTest::newRow("no account address") << "登录服务地址未配置,请安装最新版本" << "error";
        QTest::newRow("no code yet") << "请先点「发送验证码」并填写收到的验证码" << "error";
        QTest::newRow("fields missing") << "请填写邮箱和验证码" << "error";
        QTest::newRow("no token") << "请先登录算力平台" << "error";
        QTest::newRow("not registered") << "邮箱未注册,请先在平台注册" << "error";
        QTest::newRow("too often") << "验证码发送过于频繁,稍后再试" << "error";
        QTest::newRow("send failed") << "验证码发送失败,请联系运营" << "error";
        QTest::newRow("machine bound") << "机器已绑定" << "error";
        QTest::newRow("token not stored") << "登录凭证无法安全保存，请重试" << "error";
        QTest::newRow("network") << "网络不可达或响应异常" << "error";
        QTest::newRow("business code") << "服务端返回业务错误 code=5003" << "error";
        QTest::newRow("binding failed") << "设备绑定失败：网络不可达或响应异常" << "error";
        // When a message contains both the expired and the success wording, expired takes
        // priority.
        QTest::newRow("expired wins over success") << "登录已过期，重新登录成功" << "expired";
        // Success wording takes priority over an error word in the same message.
        QTest::newRow("sent wins over an error word") << "已发送，但网络异常" << "success";
        // A trailing space alone takes this message out of the silent set, so silence is matched
        // on the whole text, not on a prefix. The message then lands in error.
        QTest::newRow("only whole texts stay silent") << "登录你的账号 " << "error";
    }
    void loginNote()
    {
        QFETCH(QString, message);
        QFETCH(QString, kind);
        const QVariantMap note = call("note", message).toMap();
        QCOMPARE(note.value("kind").toString(), kind);
        // Only the three visible kinds carry the message as their text, unchanged. Both none and
        // expired return an empty text.
        const bool showsText = kind == "neutral" || kind == "success" || kind == "error";
        QCOMPARE(note.value("text").toString(), showsText ? message : QString());
    }
};

// Generates main(), which creates the application object and runs every private slot as a test.
QTEST_MAIN(tst_VexRules)
#include "tst_vexrules.moc"
