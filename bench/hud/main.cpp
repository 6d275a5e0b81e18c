// bench_hud: milliseconds per layout pass and per picture of the overlay, for the frames the
// gateway sends most (an advice word, a long status line, three strip rows) and for a hostile
// gateway's 10,000-character texts. Offscreen.

#include <HUDPipViewController.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

namespace {

// One measured case: the frame to show, the layout mode and the view size.
struct BenchCase
{
    const char *name;
    HUDFrame frame;
    PipLayout layout;
    QSizeF size;
};

// Starts from a local advice frame, then sets its source to server and its platform, so it looks
// like a frame from the gateway.
HUDFrame advice(const QString &text, const QString &platform)
{
    HUDFrame frame = HUDFrame::local(text, PipState::advice, QStringLiteral("BTN vs BB"), 0);
    frame.source = HUDFrame::Source::server(1);
    frame.platform = platform;
    return frame;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Milliseconds per layout pass and per picture of the overlay, for the frames "
                                                    "the gateway sends most and for 10,000-character texts (offscreen)."));
    parser.addHelpOption();
    parser.process(app);
    // Strip frame: empty advice text with a headline and three rows.
    HUDFrame strip = advice(QString(), QStringLiteral("hh"));
    strip.headline = QStringLiteral("范特西");
    strip.rows = {QStringLiteral("头 A♠ K♠ Q♠"), QStringLiteral("中 9♥ 9♦ 4♣ 4♦ 8♠"),
                  QStringLiteral("尾 T♣ J♣ Q♣ K♦ 2♥ 弃 7♦")};
    // Repeats the short line and cuts it at 10,000 UTF-16 units. The same text fills the detail
    // and each of the three rows below.
    const QString huge = QStringLiteral("加注 3BB ♠A ♥K 胜率 62%·").repeated(500).left(10000);
    HUDFrame hugeStrip = strip;
    hugeStrip.detail = huge;
    hugeStrip.rows = {QStringLiteral("头 ") + huge, QStringLiteral("中 ") + huge, QStringLiteral("尾 ") + huge};
    const QList<BenchCase> cases = {
        {"block advice pill 400x300", advice(QStringLiteral("Raise 3BB"), QStringLiteral("wpk")), PipLayout::block, {400, 300}},
        {"block advice pill 160x120", advice(QStringLiteral("Raise 3BB"), QStringLiteral("wpk")), PipLayout::block, {160, 120}},
        {"block status 400x300", HUDFrame::local(QStringLiteral("云识别已连接·等待画面"), PipState::idle, QString(), 0),
         PipLayout::block, {400, 300}},
        {"strip two lines 420x35", strip, PipLayout::strip, {420, 35}},
        {"block pill 10k chars", advice(QStringLiteral("Raise ") + huge, QStringLiteral("wpk")), PipLayout::block, {400, 300}},
        {"block status 10k chars", HUDFrame::local(huge, PipState::thinking, huge, 0), PipLayout::block, {400, 300}},
        {"strip rows 10k chars", hugeStrip, PipLayout::strip, {420, 35}},
    };

    const int rounds = 50;
    QTextStream out(stdout);
    // A fresh view for each case, so nothing carries over from one case to the next.
    for (const BenchCase &c : cases) {
        HUDPipViewController view;
        view.loadViewIfNeeded();
        view.setLayoutMode(c.layout);
        view.setViewSize(c.size);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < rounds; ++i) {
            // Each round's frame differs from the previous one in atMs.
            HUDFrame frame = c.frame;
            frame.atMs = i;
            view.show(frame);
        }
        const double layoutMs = timer.nsecsElapsed() / 1e6 / rounds;
        timer.restart();
        // Shows the same frame each round, then renders it. The image is discarded.
        for (int i = 0; i < rounds; ++i) {
            view.show(c.frame);
            (void)view.render(2);
        }
        // The show-plus-render time per round minus the first loop's per-round layout time: 1.2 ms
        // combined and 0.4 ms layout print 0.8 ms.
        const double drawMs = timer.nsecsElapsed() / 1e6 / rounds - layoutMs;
        out << QString::fromLatin1(c.name).leftJustified(28) << " layout " << QString::number(layoutMs, 'f', 3)
            << " ms  draw " << QString::number(drawMs, 'f', 3) << " ms\n";
    }
    return 0;
}
