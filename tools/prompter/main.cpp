/*
 * Starts the prompter from the command line. It reads --answer and --password, builds a
 * SystemPrompter, registers it on the session bus, prints "ready" and runs the event loop. It
 * exits with status 2 for an unknown --answer value and 1 when bus registration fails.
 */
#include "SystemPrompter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>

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
                                    QStringLiteral("cancel: cancel every prompt (default); never: leave it open; "
                                                   "password: answer it with --password"),
                                    QStringLiteral("cancel|never|password"), QStringLiteral("cancel"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The password that --answer password types."),
                                      QStringLiteral("text"));
    parser.addOption(answer);
    parser.addOption(password);
    parser.process(app);

    // Maps each accepted --answer word to its enum value; any other word fails the lookup below.
    static const QHash<QString, SystemPrompter::Answer> answers{
        {QStringLiteral("cancel"), SystemPrompter::Answer::cancel},
        {QStringLiteral("never"), SystemPrompter::Answer::never},
        {QStringLiteral("password"), SystemPrompter::Answer::password},
    };
    const QString value = parser.value(answer);
    if (!answers.contains(value)) {
        std::fprintf(stderr, "bad --answer %s (see --help)\n", qPrintable(value));
        return 2;
    }
    // The password is passed on as UTF-8 bytes. Without --password it is empty, even when --answer
    // is password.
    SystemPrompter prompter(answers.value(value), parser.value(password).toUtf8());
    if (!prompter.registerOnSessionBus()) {
        std::fprintf(stderr, "cannot serve org.gnome.keyring.SystemPrompter on the session bus\n");
        return 1;
    }
    // Printed only after the name is claimed, so a waiting process can start prompting as soon as
    // it reads this line.
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
