#include "AboutBox.h"

#include <QMessageBox>

namespace kvl {

QString ProgramVersion() {
    return QStringLiteral(KVL_VERSION);
}

QString AboutText() {
    return QStringLiteral(
               "<p><b>Karvell (KVL) Router Protocol Test Program</b></p>"
               "<p>Version %1, running on Qt %2 (built with Qt %3).</p>"
               "<p>Released under the MIT licence:</p>"
               "<p>Permission is hereby granted, free of charge, to any person obtaining a copy "
               "of this software and associated documentation files (the \"Software\"), to deal "
               "in the Software without restriction, including without limitation the rights to "
               "use, copy, modify, merge, publish, distribute, sublicense, and/or sell copies of "
               "the Software, and to permit persons to whom the Software is furnished to do so, "
               "subject to the following conditions:</p>"
               "<p>The above copyright notice and this permission notice shall be included in "
               "all copies or substantial portions of the Software.</p>"
               "<p>THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR "
               "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS "
               "FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR "
               "COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER "
               "IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN "
               "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.</p>")
        .arg(ProgramVersion(), QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR));
}

void ShowAboutBox(QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("About kvlrtr"), AboutText(),
                                QMessageBox::Close, parent);
    box->setObjectName(QStringLiteral("aboutBox"));
    box->setTextFormat(Qt::RichText);
    box->setIconPixmap(parent ? parent->windowIcon().pixmap(64, 64) : QPixmap());
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

}  // namespace kvl
