// A window of wrapped items (the screen reader's interfaces asked for, as a reader asks) and an
// end in a chosen order: "window-first" destroys the window, then the application object, as
// the app does; "application-first" destroys the application object while the window is still
// there (a harness, or an app that keeps a window to the end), so Qt deletes its accessibility
// cache with the wrapped interfaces still in it. Exits 0 when the end passed.

#include <ScreenReaderTree.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    const bool windowFirst = argc == 2 && std::strcmp(argv[1], "window-first") == 0;
    if (!windowFirst && !(argc == 2 && std::strcmp(argv[1], "application-first") == 0)) {
        std::fputs("usage: screenreader_teardown_probe window-first|application-first\n", stderr);
        return 2;
    }
    auto *app = new QGuiApplication(argc, argv);
    ScreenReaderTree::install();
    auto *engine = new QQmlEngine;
    QQmlComponent component(engine);
    component.setData(R"(import QtQuick
        Item {
            Repeater {
                model: 20
                Text { text: "row " + index; Accessible.role: Accessible.StaticText; Accessible.name: text }
            }
        })", QUrl());
    auto *window = new QQuickWindow;
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fputs(qPrintable(component.errorString()), stderr);
        return 2;
    }
    root->setParent(window); // goes with the window
    root->setParentItem(window->contentItem());
    int wrapped = 0;
    for (QQuickItem *item : root->childItems())
        wrapped += QAccessible::queryAccessibleInterface(item) ? 1 : 0;
    if (wrapped != 20 || !QAccessible::queryAccessibleInterface(window)) {
        std::fprintf(stderr, "%d of 20 items have an interface\n", wrapped);
        return 2;
    }
    if (windowFirst) {
        delete window;
        delete engine;
    }
    delete app; // Qt's post routines delete what is left in its accessibility cache
    return 0;
}
