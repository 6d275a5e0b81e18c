/*
 * Each setter stores its value, emits its signal and lays the document again through lay(), which
 * waits until QML has completed the component and a document is set, so the properties may arrive
 * in any order. lay() parses the markdown into the edit's text document, joins touching anchor
 * fragments with one href into links, tints each link's span and publishes the list of links only
 * when it differs from the last one.
 */
#include "MarkdownDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

void MarkdownDocument::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    emit documentChanged();
    lay();
}

void MarkdownDocument::setMarkdown(const QString &markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    emit markdownChanged();
    lay();
}

void MarkdownDocument::setLinkColor(const QColor &color)
{
    if (m_linkColor == color)
        return;
    m_linkColor = color;
    emit linkColorChanged();
    lay();
}

void MarkdownDocument::componentComplete()
{
    m_complete = true;
    lay();
}

void MarkdownDocument::lay()
{
    // Before componentComplete, each property QML sets would parse the source again; waiting lays
    // it once with all of them.
    if (!m_complete || !m_document)
        return;
    QTextDocument *document = m_document->textDocument();
    QTextDocument::MarkdownFeatures features(QTextDocument::MarkdownDialectGitHub);
    features |= QTextDocument::MarkdownNoHTML;
    document->setMarkdown(m_markdown, features);
    // The fallback needs non-blank source, so an empty or blank markdown leaves the document
    // empty.
    if (document->isEmpty() && !m_markdown.trimmed().isEmpty())
        document->setPlainText(m_markdown);

    // The links first (a link's text may run over several fragments: bold, code...), then
    // their colour, which may split and join fragments.
    struct Link
    {
        QString href;
        QString text;
        int start;
        int end;
    };
    std::vector<Link> found;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (!fragment.charFormat().isAnchor() || href.isEmpty())
                continue;
            // Fragments with one href that touch are one link: for "[a **b**](u)", "a " at 10
            // (length 2) and "b" at 12 (length 1) give 10..13 with text "a b".
            if (!found.empty() && found.back().href == href && found.back().end == fragment.position()) {
                found.back().text += fragment.text();
                found.back().end += fragment.length();
            } else {
                found.push_back({href, fragment.text(), fragment.position(), fragment.position() + fragment.length()});
            }
        }
    }
    QTextCharFormat tint;
    tint.setForeground(m_linkColor);
    QVariantList links;
    for (const Link &link : found) {
        QTextCursor cursor(document);
        cursor.setPosition(link.start);
        cursor.setPosition(link.end, QTextCursor::KeepAnchor);
        // Merging sets only the foreground, so the link's anchor, bold or code format stays.
        cursor.mergeCharFormat(tint);
        links.append(QVariantMap{{QStringLiteral("href"), link.href}, {QStringLiteral("text"), link.text},
                                 {QStringLiteral("start"), link.start}, {QStringLiteral("end"), link.end}});
    }
    // A lay that finds the same links, such as after a colour change alone, emits no linksChanged.
    if (links != m_links) {
        m_links = links;
        emit linksChanged();
    }
}
