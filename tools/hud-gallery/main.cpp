// tavrin_hud_gallery <folder>: draws a table of overlay frames, each in its layout and size, into
// PNG files named after the case. Guides show where a case asks for them (the user defaults
// of the running user are written: run it under a throw-away HOME, as scripts/gallery-hud does).

#include <HUDFrame.h>
#include <HUDPipViewController.h>
#include <SettingKeys.h>
#include <UserDefaults.h>

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

namespace {

// One image to draw: its file name without extension, the frame, the layout and content size, and
// whether the first-use guide should show.
struct GalleryCase
{
    QString name;
    HUDFrame frame;
    PipLayout layout;
    QSizeF size;
    bool guides = false;
};

// Builds the frame through HUDFrame::local, then marks its source as the server's and sets the
// platform key, which the local constructor does not take.
HUDFrame server(const QString &text, PipState state, const QString &detail, const QString &platform)
{
    HUDFrame frame = HUDFrame::local(text, state, detail, 0);
    frame.source = HUDFrame::Source::server(3);
    frame.platform = platform;
    return frame;
}

// An advice-state frame for platform "hh" with empty main text, which carries a headline and card
// rows instead.
HUDFrame pineapple(const QString &headline, const QStringList &rows, const QString &detail)
{
    HUDFrame frame = server(QString(), PipState::advice, detail, QStringLiteral("hh"));
    frame.headline = headline;
    frame.rows = rows;
    return frame;
}

// Lists every case in the order its file is written; names must differ, because a later case with
// the same name overwrites the earlier file.
QList<GalleryCase> cases()
{
    // smallBox keeps box's 4:3 shape at 160x120, and wideBar is bar doubled on both sides
    // (840x70), so the same strip content can be compared with twice the room.
    const QSizeF box(400, 300), smallBox(160, 120), bar(420, 35), wideBar(840, 70);
    QList<GalleryCase> all;
    // Guides default to off; only the guide cases below pass true.
    const auto add = [&](const QString &name, const HUDFrame &frame, PipLayout layout, QSizeF size,
                         bool guides = false) { all.append({name, frame, layout, size, guides}); };

    HUDFrame raise = server(QStringLiteral("Raise 3BB"), PipState::advice, QStringLiteral("BTN vs BB · 100BB"),
                            QStringLiteral("wpk"));
    add("block-advice-pill", raise, PipLayout::block, box);
    add("block-advice-pill-small", raise, PipLayout::block, smallBox);
    // The same advice frame at box, at smallBox and at the layout's minimum content size, to show
    // how it shrinks.
    add("block-advice-pill-smallest", raise, PipLayout::block, pipMinimumContentSize(PipLayout::block));
    // A copy of the raise frame with mode and main filled in.
    HUDFrame modeFrame = raise;
    modeFrame.mode = QStringLiteral("GTO");
    modeFrame.main = QStringLiteral("Call");
    add("block-advice-mode", modeFrame, PipLayout::block, box);
    add("block-advice-long-pill",
        server(QStringLiteral("Raise to 12.5BB (2.5x) then shove"), PipState::advice, QString(), QStringLiteral("wpk")),
        PipLayout::block, box);
    add("block-advice-no-pill",
        server(QStringLiteral("Limp behind"), PipState::advice, QStringLiteral("SB"), QStringLiteral("wpk")),
        PipLayout::block, box);
    add("block-aa-bet", server(QStringLiteral("Bet 2/3"), PipState::advice, QStringLiteral("AA 平台"), QStringLiteral("aa")),
        PipLayout::block, box);
    add("block-wpk-bet", server(QStringLiteral("Bet 2/3"), PipState::advice, QStringLiteral("WePoker"), QStringLiteral("wpk")),
        PipLayout::block, box);
    add("block-empty-main", server(QString(), PipState::thinking, QStringLiteral("思考中"), QStringLiteral("wpk")),
        PipLayout::block, box);
    // Tags and an entity appear in both texts, in a case named to show them drawn as plain text.
    add("block-markup-is-text",
        server(QStringLiteral("<b>Fold</b> &amp; <i>wait</i>"), PipState::thinking, QStringLiteral("<u>x</u>"),
               QStringLiteral("wpk")),
        PipLayout::block, box);

    // Each state is paired with a text; the loop below makes a block case and a strip case from
    // each, sixteen in all, named after the state's raw value.
    const QList<std::pair<PipState, QString>> states = {
        {PipState::idle, QStringLiteral("等待开始录屏")},
        {PipState::waiting, QStringLiteral("等待下一手")},
        {PipState::thinking, QStringLiteral("计算中…")},
        {PipState::advice, QStringLiteral("Check")},
        {PipState::out, QStringLiteral("云识别连接失败")},
        {PipState::adjustSettings, QStringLiteral("请先登录")},
        {PipState::occluded, QStringLiteral("牌桌被遮挡")},
        {PipState::netDown, QStringLiteral("云识别断开·重连中")},
    };
    for (const auto &[state, text] : states) {
        // Only the advice state gets a server frame; every other state gets a local frame.
        const HUDFrame frame = state == PipState::advice
                                   ? server(text, state, QStringLiteral("BB"), QStringLiteral("wpk"))
                                   : HUDFrame::local(text, state, QStringLiteral("云识别"), 0);
        add(QStringLiteral("block-state-") + pipStateRawValue(state), frame, PipLayout::block, box);
        add(QStringLiteral("strip-state-") + pipStateRawValue(state), frame, PipLayout::strip, bar);
    }

    // Guide cases use the initial frame and pass true, which main turns into both guide-done keys
    // being false.
    const HUDFrame idle = HUDFrame::initial(0);
    add("block-guide-full", idle, PipLayout::block, box, true);
    add("block-guide-300", idle, PipLayout::block, QSizeF(300, 300), true);
    add("block-guide-smallest", idle, PipLayout::block, smallBox, true);
    add("strip-guide-full", idle, PipLayout::strip, bar, true);
    add("strip-guide-smallest", idle, PipLayout::strip, pipMinimumContentSize(PipLayout::strip), true);

    const QStringList rows = {QStringLiteral("头 A♠ K♠"), QStringLiteral("中 9♥ 9♦ 4♣"),
                              QStringLiteral("尾 T♣ J♣ Q♣ K♦ 2♥")};
    add("strip-one-line", pineapple(QStringLiteral("范特西"), rows, QString()), PipLayout::strip, bar);
    add("strip-one-line-detail", pineapple(QStringLiteral("范特西"), rows, QStringLiteral("EV +3.2")), PipLayout::strip, bar);
    add("strip-one-line-wide", pineapple(QStringLiteral("范特西"), rows, QString()), PipLayout::strip, wideBar);
    // Longer rows than above, the third with an extra discard entry, for the two-line strip cases.
    const QStringList longRows = {QStringLiteral("头 A♠ K♠ Q♠"), QStringLiteral("中 9♥ 9♦ 4♣ 4♦ 8♠"),
                                  QStringLiteral("尾 T♣ J♣ Q♣ K♦ 2♥ 弃 7♦")};
    add("strip-two-lines-discard", pineapple(QStringLiteral("摆法 1/3"), longRows, QStringLiteral("胜率 62%")),
        PipLayout::strip, bar);
    add("strip-two-lines-discard-smallest", pineapple(QStringLiteral("摆法 1/3"), longRows, QStringLiteral("胜率 62%")),
        PipLayout::strip, pipMinimumContentSize(PipLayout::strip));
    // Only two rows, the first with a dash in place of cards.
    add("strip-dash-cards", pineapple(QStringLiteral("摆法"), {QStringLiteral("头 —"), QStringLiteral("中 8♠ 8♣")}, QString()),
        PipLayout::strip, bar);
    add("strip-message", HUDFrame::local(QStringLiteral("云识别已连接·等待画面"), PipState::idle, QStringLiteral("hh"), 0),
        PipLayout::strip, bar);
    add("strip-message-long",
        HUDFrame::local(QStringLiteral("设备绑定失败"), PipState::adjustSettings,
                        QStringLiteral("绑定请求被拒绝: 本账号已在另一台设备上绑定了此平台,请先解绑后再试 ♠♥"), 0),
        PipLayout::strip, bar);
    // Headline and rows packed into one text with line breaks, with no rows set, for the case
    // named for parsed lines.
    HUDFrame lines = server(QStringLiteral("范特西\n头 A♠ A♦\n尾 K♣ K♥ 2♦\n备注"), PipState::advice, QString(),
                            QStringLiteral("ypk"));
    add("strip-parsed-lines", lines, PipLayout::strip, bar);
    return all;
}

} // namespace

// Draws each case into <folder>/<name>.png, printing each written path on stdout and each failure
// on stderr; arguments after the folder are ignored. It exits with 2 when no folder is given, with
// 1 if the folder cannot be made or any file fails, and otherwise with 0.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: tavrin_hud_gallery <folder>\n";
        return 2;
    }
    QDir folder(arguments.at(1));
    // mkpath(".") creates the folder and any missing parents; a folder that already exists is
    // accepted.
    if (!folder.mkpath(QStringLiteral("."))) {
        QTextStream(stderr) << "tavrin_hud_gallery: cannot create " << folder.path() << "\n";
        return 1;
    }

    UserDefaults &defaults = UserDefaults::standard();
    int failures = 0;
    for (const GalleryCase &c : cases()) {
        // Both keys are written for every case, so one case's guide setting never carries into the
        // next; a guide case marks them as not done.
        defaults.set(SettingKeys::pipGuideDone, !c.guides);
        defaults.set(SettingKeys::pipStripGuideDone, !c.guides);
        const QImage image = HUDPipViewController::renderFrame(c.frame, c.layout, c.size, 2);
        const QString path = folder.filePath(c.name + QStringLiteral(".png"));
        // A failed save is counted, and the remaining cases are still drawn.
        if (!image.save(path)) {
            QTextStream(stderr) << "tavrin_hud_gallery: cannot write " << path << "\n";
            ++failures;
            continue;
        }
        QTextStream(stdout) << path << "\n";
    }
    return failures == 0 ? 0 : 1;
}
