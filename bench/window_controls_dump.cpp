// Writes the controls of the main window as `kvlrtr --fresh` builds them, one line each, for
// the same-controls floor of startup_bench (window_controls_dump FILE): kind, place, caption,
// font, colours, tool tip, list entries, state. The floor builds them again as a plain Qt
// program, so the start-up benchmark compares the window with the cost of its controls alone.
// Run on the display the benchmark uses: the places in pixels follow its dots per inch.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStringListModel>
#include <QTableWidget>
#include <QToolButton>

#include <cstdio>

#include "NoticeLabel.h"
#include "PortTable.h"
#include "frmRTR.h"

namespace {

QByteArray Encoded(const QString& text) {
    return text.toUtf8().toPercentEncoding(" /:,.()·…");
}

class Writer {
  public:
    explicit Writer(const kvl::frmRTR& window) : window_(window) {}

    QByteArray lines() {
        add(&window_, -1);
        return out_;
    }

  private:
    // One control: its fields as key=value, then its children where the control is a
    // container of the layout's own (the window, the scroll area's client, a frame).
    void add(const QWidget* widget, int parent) {
        const int id = next_++;
        ids_.insert(widget, id);
        QList<QByteArray> fields{"id=" + QByteArray::number(id),
                                 "parent=" + QByteArray::number(parent), "kind=" + Kind(widget),
                                 "name=" + Encoded(widget->objectName())};
        auto field = [&](const char* key, const QString& value) {
            fields << QByteArray(key) + '=' + Encoded(value);
        };
        const QRect place = widget->geometry();
        field("place", QStringLiteral("%1,%2,%3,%4")
                           .arg(place.x())
                           .arg(place.y())
                           .arg(place.width())
                           .arg(place.height()));
        if (widget->testAttribute(Qt::WA_SetFont)) {
            const QFont& font = widget->font();
            field("font", QStringLiteral("%1;%2;%3;%4")
                              .arg(font.families().join(QLatin1Char(',')))
                              .arg(font.pointSizeF())
                              .arg(font.bold() ? 1 : 0)
                              .arg(font.styleHint() == QFont::Monospace ? 1 : 0));
        }
        if (widget->testAttribute(Qt::WA_SetPalette)) {
            // Only the colours set: the rest follow the parent and the style, disabled text
            // among them.
            const QPalette& palette = widget->palette();
            auto set = [&](QPalette::ColorRole role) {
                const int bit = int(QPalette::Active) * int(QPalette::NColorRoles) + int(role);
                return (palette.resolveMask() >> bit) & 1 ? palette.color(role).name() : QString();
            };
            field("colours", set(QPalette::Window) + QLatin1Char(';') + set(QPalette::WindowText));
        }
        if (widget->autoFillBackground()) field("fill", QStringLiteral("1"));
        if (widget->isHidden() && widget != &window_) field("hidden", QStringLiteral("1"));
        if (!widget->isEnabledTo(widget->parentWidget()) && widget != &window_)
            field("disabled", QStringLiteral("1"));
        if (!widget->toolTip().isEmpty()) field("tip", widget->toolTip());
        if (widget->minimumSize() != QSize(0, 0)) {
            field("minimum",
                  QStringLiteral("%1,%2").arg(widget->minimumWidth()).arg(widget->minimumHeight()));
        }
        if (widget->maximumSize() == widget->minimumSize()) field("fixed", QStringLiteral("1"));
        if (const auto* window = qobject_cast<const QMainWindow*>(widget)) {
            field("text", window->windowTitle());
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            field("text", box->title());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            field("text", button->text());
            if (button->isChecked()) field("checked", QStringLiteral("1"));
            if (const auto* tool = qobject_cast<const QToolButton*>(widget);
                tool && tool->autoRaise()) {
                field("raised", QStringLiteral("1"));
            }
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            const auto* notice = qobject_cast<const kvl::NoticeLabel*>(widget);
            field("text", notice ? notice->fullText() : label->text());
            field("frame", QString::number(label->frameStyle()));
            field("align", QString::number(label->alignment()));
            if (label->wordWrap()) field("wrap", QStringLiteral("1"));
            if (notice) field("stretch", QStringLiteral("1"));
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
            field("text", edit->text());
            field("length", QString::number(edit->maxLength()));
        } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            addList(list, field);
        } else if (const auto* grid = qobject_cast<const QTableWidget*>(widget)) {
            addGrid(grid, field);
        }
        out_ += fields.join('\t') + '\n';

        if (const auto* window = qobject_cast<const QMainWindow*>(widget)) {
            add(window->centralWidget(), id);
            add(window->statusBar(), id);
        } else if (const auto* scroller = qobject_cast<const QScrollArea*>(widget)) {
            add(scroller->widget(), id);
        } else if (qobject_cast<const QStatusBar*>(widget) ||
                   QByteArray(Kind(widget)) == "QWidget" ||
                   qobject_cast<const QGroupBox*>(widget)) {
            for (const QObject* child : widget->children()) {
                const auto* control = qobject_cast<const QWidget*>(child);
                if (control && !control->isWindow() && Kind(control) != "") add(control, id);
            }
        }
    }

    template <typename Field>
    void addList(const QComboBox* list, Field& field) {
        field("current", QString::number(list->currentIndex()));
        if (const auto* numbers = qobject_cast<const QStringListModel*>(list->model())) {
            // One list model serves several boxes: the floor makes it once, too.
            if (const auto shared = models_.constFind(numbers); shared != models_.constEnd()) {
                field("model", QString::number(*shared));
                return;
            }
            models_.insert(numbers, ids_.value(list));
            field("numbers", numbers->stringList().join(QLatin1Char('\n')));
            return;
        }
        QStringList entries;
        for (int i = 0; i < list->count(); ++i) {
            entries << list->itemText(i) + QLatin1Char('\x1f') +
                           list->itemData(i, Qt::ToolTipRole).toString();
        }
        field("entries", entries.join(QLatin1Char('\x1e')));
        if (list->view()->minimumWidth() > 0)
            field("popup", QString::number(list->view()->minimumWidth()));
    }

    template <typename Field>
    void addGrid(const QTableWidget* grid, Field& field) {
        field("rows", QString::number(grid->rowCount()));
        field("columns", QString::number(grid->columnCount()));
        QStringList headings, widths, cells;
        for (int c = 0; c < grid->columnCount(); ++c) {
            headings << grid->horizontalHeaderItem(c)->text();
            widths << QString::number(grid->columnWidth(c));
        }
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
        }
        field("headings", headings.join(QLatin1Char('\n')));
        field("widths", widths.join(QLatin1Char(',')));
        field("cells", cells.join(QLatin1Char('\n')));
        field("row", QString::number(grid->verticalHeader()->defaultSectionSize()));
    }

    // The plain Qt class a control is, as the floor makes it; empty for Qt's own parts of a
    // control (a scroll area's bars, a list's view).
    static QByteArray Kind(const QWidget* widget) {
        for (const char* kind :
             {"QMainWindow", "QStatusBar", "QScrollArea", "QTableWidget", "QComboBox", "QGroupBox",
              "QCheckBox", "QPushButton", "QToolButton", "QLineEdit", "QLabel"}) {
            if (widget->inherits(kind)) return kind;
        }
        const QByteArray own = widget->metaObject()->className();
        return own == "QWidget" ? own : QByteArray();
    }

    const kvl::frmRTR& window_;
    QByteArray out_;
    int next_ = 0;
    QHash<const QWidget*, int> ids_;
    QHash<const QAbstractItemModel*, int> models_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_controls_dump FILE\n");
        return 2;
    }
    // As kvlrtr --fresh makes it: the system's ports, no saved settings.
    const kvl::frmRTR window(kvl::PortDevice, nullptr, kvl::SystemPorts, false);
    QCoreApplication::processEvents();  // the port's state and the notice, as first painted
    // The window's icon at each of its sizes, as PNG files beside the description.
    QByteArray lines = Writer(window).lines();
    QStringList icons;
    for (const QSize& size : window.windowIcon().availableSizes()) {
        const QString path =
            QStringLiteral("%1.icon%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size.width());
        if (window.windowIcon().pixmap(size).save(path, "PNG")) icons << path;
    }
    lines += "icons=" + Encoded(icons.join(QLatin1Char('\n'))) + '\n';
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(lines) < 0) {
        std::fprintf(stderr, "window_controls_dump: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
