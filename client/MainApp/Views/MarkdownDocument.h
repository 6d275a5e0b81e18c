#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Markdown shown in a read-only TextEdit: `markdown` laid into the edit's `document` by Qt's
// own parser (CommonMark with GitHub's extensions; raw HTML stays text, so the source can
// never carry markup of its own), each link coloured `linkColor`. A source with text that the
// parse turns into nothing is shown as it is, as plain text.
class MarkdownDocument : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_DISABLE_COPY_MOVE(MarkdownDocument)
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // The links with a text, in reading order: { href, text, start, end }, `start` and `end`
    // the document positions around the link's text.
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
public:
    explicit MarkdownDocument(QObject *parent = nullptr) : QObject(parent) {}

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    QVariantList links() const { return m_links; }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void documentChanged();
    void markdownChanged();
    void linkColorChanged();
    void linksChanged();

private:
    void lay();

    QPointer<QQuickTextDocument> m_document;
    QString m_markdown;
    QColor m_linkColor;
    QVariantList m_links;
    bool m_complete = false;
};
