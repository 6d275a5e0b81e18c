#include "ScreenReader.h"

#include "ViewHarness.h"

#include <QRegularExpression>

namespace {

// The roles a screen reader presents as controls: it says what they do, whether they can, and
// reads them by their own label.
bool isControl(QAccessible::Role role)
{
    static const QList<QAccessible::Role> controls{
        QAccessible::Button,    QAccessible::CheckBox,  QAccessible::RadioButton, QAccessible::Link,
        QAccessible::MenuItem,  QAccessible::ComboBox,  QAccessible::SpinBox,     QAccessible::EditableText,
        QAccessible::Slider,    QAccessible::PageTab,   QAccessible::ButtonMenu,  QAccessible::ButtonDropDown,
    };
    return controls.contains(role);
}

void walk(QAccessibleInterface *element, QList<QAccessibleInterface *> &found)
{
    for (int i = 0; element && i < element->childCount(); ++i) {
        QAccessibleInterface *child = element->child(i);
        if (!child)
            continue;
        found << child;
        walk(child, found);
    }
}

// The words of a text, without the blanks and line breaks that a name may set otherwise.
QString words(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

QString describe(const QQuickItem *item)
{
    return item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
}

bool isSymbol(const QQuickItem *item)
{
    for (const QMetaObject *type = item->metaObject(); type; type = type->superClass())
        if (QByteArray(type->className()).startsWith("Symbol_QMLTYPE_"))
            return true;
    return false;
}

// The read-only text edits on screen below `item` (a sentence with links).
QList<QQuickItem *> shownSentences(QQuickItem *item)
{
    if (!ViewHarness::shown(item))
        return {};
    QList<QQuickItem *> found;
    if (item->inherits("QQuickTextEdit") && item->property("readOnly").toBool())
        found << item;
    for (QQuickItem *child : item->childItems())
        found << shownSentences(child);
    return found;
}

// What a text shows, without its markup.
QString plainText(QQuickItem *text)
{
    if (!text->inherits("QQuickTextEdit"))
        return ViewHarness::text(text);
    QString plain;
    QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, text->property("length").toInt()));
    return plain;
}

// The controls and fields on screen below `item`, disabled ones too.
void collectControls(QQuickItem *item, QList<QQuickItem *> &found)
{
    if (!ViewHarness::shown(item))
        return;
    const bool field = (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
        && !item->property("readOnly").toBool();
    if (item->inherits("QQuickAbstractButton") || field)
        found << item;
    for (QQuickItem *child : item->childItems())
        collectControls(child, found);
}

// The item's own element among `all`.
QAccessibleInterface *elementIn(const QList<QAccessibleInterface *> &all, const QQuickItem *item)
{
    for (QAccessibleInterface *element : all)
        if (element->object() == item)
            return element;
    return nullptr;
}

// The element among `all` that reads the item: its own, else the one of its nearest ancestor.
QAccessibleInterface *readerIn(const QList<QAccessibleInterface *> &all, const QQuickItem *item)
{
    for (; item; item = item->parentItem())
        if (QAccessibleInterface *element = elementIn(all, item))
            return element;
    return nullptr;
}

} // namespace

QList<QAccessibleInterface *> ScreenReader::elements() const
{
    QList<QAccessibleInterface *> found;
    walk(QAccessible::queryAccessibleInterface(m_window), found);
    return found;
}

QAccessibleInterface *ScreenReader::element(const QQuickItem *item) const
{
    return elementIn(elements(), item);
}

QAccessibleInterface *ScreenReader::readerOf(const QQuickItem *item) const
{
    return readerIn(elements(), item);
}

void ScreenReader::press(QQuickItem *item)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(item);
    if (element && element->actionInterface())
        element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

QQuickItem *ScreenReader::topModalPopup() const
{
    // The one the user sees on top: of the overlay's shown modal popups, the one painted last
    // (the highest z; among equals, the later one).
    QQuickItem *top = nullptr;
    for (QQuickItem *layer : m_window->contentItem()->childItems())
        if (layer->inherits("QQuickOverlay"))
            for (QQuickItem *popup : layer->childItems())
                if (popup->inherits("QQuickPopupItem") && popup->isVisible() && popup->parent()->property("modal").toBool()
                    && (!top || popup->z() >= top->z()))
                    top = popup;
    return top;
}

QStringList ScreenReader::faults(const QStringList &silent) const
{
    QStringList faults;
    QQuickItem *sheet = topModalPopup();
    QQuickItem *scope = sheet ? sheet : m_window->contentItem();
    // One walk serves every check: a walk per text made a screen's check grow with the square of its size.
    const QList<QAccessibleInterface *> all = elements();

    for (QQuickItem *text : ViewHarness::shownTexts(scope) + shownSentences(scope)) {
        const QString shown = plainText(text).trimmed();
        if (shown.isEmpty() || isSymbol(text) || silent.contains(shown) || silent.contains(text->objectName()))
            continue;
        QAccessibleInterface *reader = readerIn(all, text);
        if (!reader) {
            faults << QStringLiteral("\"%1\" is not read").arg(shown);
        } else if (reader->object() != text && !isControl(reader->role())
                   && !words(reader->text(QAccessible::Name)).contains(words(shown))) {
            faults << QStringLiteral("\"%1\" is read as \"%2\"").arg(shown, reader->text(QAccessible::Name));
        }
    }

    QList<QQuickItem *> controls;
    collectControls(scope, controls);
    for (QQuickItem *control : std::as_const(controls)) {
        QAccessibleInterface *own = elementIn(all, control);
        if (!own) {
            const QAccessibleInterface *outer = readerIn(all, control);
            if (!outer || !isControl(outer->role())) // a control inside a control is read by the outer one
                faults << QStringLiteral("%1 is not read").arg(describe(control));
            continue;
        }
        if (!isControl(own->role()))
            continue; // read as something else by design (a row of texts)
        if (own->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("%1 has no name").arg(describe(control));
        if (own->state().disabled == control->isEnabled())
            faults << QStringLiteral("%1 reports itself %2").arg(describe(control),
                                                               control->isEnabled() ? "disabled" : "enabled");
        if (own->role() == QAccessible::EditableText && control->isEnabled() && !own->state().focusable)
            faults << QStringLiteral("%1 cannot take the focus").arg(describe(control));
        if (own->role() == QAccessible::EditableText && own->textInterface()
            && own->textInterface()->text(0, own->textInterface()->characterCount()) != ViewHarness::text(control))
            faults << QStringLiteral("%1 reads its text wrongly").arg(describe(control));
    }

    for (QAccessibleInterface *element : all) {
        const auto *item = qobject_cast<const QQuickItem *>(element->object());
        if (element->role() == QAccessible::Heading && element->text(QAccessible::Name).trimmed().isEmpty())
            faults << QStringLiteral("%1 is a heading without a name").arg(item ? describe(item) : QStringLiteral("?"));
        if (sheet && item && item != sheet && !sheet->isAncestorOf(item))
            faults << QStringLiteral("\"%1\" is read behind the sheet").arg(element->text(QAccessible::Name));
    }
    return faults;
}
