/*
 * Composes the About text and shows it in a box that leaves the window usable. A box already open
 * is found by its object name among the parent's direct children, so the name given to a new box
 * must be the one searched for. Without a parent there is no search, and each call opens another
 * box.
 */
#include "AboutBox.h"

#include <QFile>
#include <QMessageBox>

namespace kvl {

QString ProgramVersion() {
    return QStringLiteral(KVL_VERSION);
}

QString AboutText() {
    // One arg() call fills all three markers together, so a "%2" inside the version would stay as
    // text.
    return QStringLiteral(
               "<p><b>Karvell (KVL) Router Protocol Test Program</b></p>"
               "<p>Version %1, running on Qt %2 (built with Qt %3).</p>"
               "<p>Released under the MIT licence; Show Details gives its text.</p>")
        .arg(ProgramVersion().toHtmlEscaped(), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR));
}

QString LicenceText() {
    QFile licence(QStringLiteral(":/LICENSE"));
    // The licence comes from the program's Qt resources; its short name stands in when that cannot
    // be opened.
    if (!licence.open(QIODevice::ReadOnly)) return QStringLiteral("MIT License");
    return QString::fromUtf8(licence.readAll());
}

void ShowAboutBox(QWidget* parent) {
    // One box at a time: F1 pressed again brings the open one to the front.
    if (parent) {
        auto* open =
            parent->findChild<QMessageBox*>(QStringLiteral("aboutBox"), Qt::FindDirectChildrenOnly);
        if (open && open->isVisible()) {  // a closed box waits for deletion
            open->raise();
            open->activateWindow();
            return;
        }
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About kvlrtr"), AboutText(),
                                QMessageBox::Close, parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setTextFormat(Qt::RichText);
    box->setDetailedText(LicenceText());
    box->setIconPixmap(parent ? parent->windowIcon().pixmap(64, 64) : QPixmap());
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

}  // namespace kvl
