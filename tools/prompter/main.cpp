#include "SystemPrompter.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The desktop's system prompter for gnome-keyring on the session bus. Prints \"ready\" once "
                       "it serves, then one line per prompt event."));
    parser.addHelpOption();
    const QCommandLineOption answer(QStringLiteral("answer"),
                                    QStringLiteral("cancel: cancel every prompt (default); never: leave it open"),
                                    QStringLiteral("cancel|never"), QStringLiteral("cancel"));
    parser.addOption(answer);
    parser.process(app);

    const QString value = parser.value(answer);
    if (value != QLatin1String("cancel") && value != QLatin1String("never")) {
        std::fprintf(stderr, "bad --answer %s (see --help)\n", qPrintable(value));
        return 2;
    }
    SystemPrompter prompter(value == QLatin1String("cancel") ? SystemPrompter::Answer::cancel
                                                             : SystemPrompter::Answer::never);
    if (!prompter.registerOnSessionBus()) {
        std::fprintf(stderr, "cannot serve org.gnome.keyring.SystemPrompter on the session bus\n");
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
