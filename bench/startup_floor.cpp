// The floors of the start-up benchmark, each the size given (startup_bench passes the window's
// own size, so that every program paints and holds the same area):
//   startup_floor_controls CONTROLS [WIDTH HEIGHT]: a plain Qt program building the main
//     window's controls from the list window_controls_dump wrote (kind, place, caption, font,
//     colours, tool tip, list entries, state), in the Fusion style, with no program logic;
//   startup_floor_label [WIDTH HEIGHT]: a window of one text label;
//   startup_floor_bare [WIDTH HEIGHT]: an empty window.
#include <QApplication>
#include <QLabel>

#include <cstdlib>

#ifdef KVL_FLOOR_CONTROLS
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyleFactory>
#include <QTableWidget>
#include <QToolButton>

#include <cstdio>
#include <memory>

namespace {

using Fields = QHash<QByteArray, QString>;

// Each field is cut at its first '=', so a value may itself hold '='. Decoding comes after the
// split at tabs, so a tab or newline encoded inside a value cannot be taken for a separator:
// "kind=QLabel", tab, "text=a%09b" gives two fields, the second holding a real tab. Pieces with no
// name before the '=' are skipped, and a repeated name keeps its last value.
Fields Parse(const QByteArray& line) {
    Fields fields;
    for (const QByteArray& field : line.split('\t')) {
        const qsizetype equals = field.indexOf('=');
        if (equals > 0) {
            fields.insert(
                field.left(equals),
                QString::fromUtf8(QByteArray::fromPercentEncoding(field.mid(equals + 1))));
        }
    }
    return fields;
}

// Empty text gives an empty list, so callers test the size to learn whether a field was there. A
// piece that is no number counts as 0.
QList<int> Numbers(const QString& text) {
    QList<int> numbers;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers << piece.toInt();
    return numbers;
}

// The branch for the kind builds the widget, then the settings common to every kind are applied.
// Flags such as "checked" or "wrap" count by being present, whatever their value. An unknown kind
// gives nullptr, which main skips. The main window is made without a parent, so the caller has to
// own it.
QWidget* Make(const Fields& f, QWidget* parent, QHash<int, QComboBox*>& lists) {
    const QString kind = f.value("kind");
    const QString text = f.value("text");
    QWidget* widget = nullptr;
    if (kind == QLatin1String("QMainWindow")) {
        auto* window = new QMainWindow;
        window->setWindowTitle(text);
        widget = window;
    } else if (kind == QLatin1String("QScrollArea")) {
        auto* scroller = new QScrollArea(parent);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        // The cast is unchecked: a scroll area's line must name a main window as its parent, and
        // so must a status bar's.
        static_cast<QMainWindow*>(parent)->setCentralWidget(scroller);
        widget = scroller;
    } else if (kind == QLatin1String("QStatusBar")) {
        auto* bar = new QStatusBar(parent);
        bar->setSizeGripEnabled(false);
        static_cast<QMainWindow*>(parent)->setStatusBar(bar);
        widget = bar;
    } else if (kind == QLatin1String("QWidget")) {
        widget = new QWidget(parent);
        if (auto* scroller = qobject_cast<QScrollArea*>(parent)) scroller->setWidget(widget);
    } else if (kind == QLatin1String("QGroupBox")) {
        widget = new QGroupBox(text, parent);
    } else if (kind == QLatin1String("QCheckBox")) {
        auto* box = new QCheckBox(text, parent);
        box->setChecked(f.contains("checked"));
        widget = box;
    } else if (kind == QLatin1String("QPushButton")) {
        widget = new QPushButton(text, parent);
    } else if (kind == QLatin1String("QToolButton")) {
        auto* button = new QToolButton(parent);
        button->setText(text);
        button->setAutoRaise(f.contains("raised"));
        widget = button;
    } else if (kind == QLatin1String("QLineEdit")) {
        auto* edit = new QLineEdit(text, parent);
        // An absent length reads as 0, which would cut the text to nothing, so a line edit's line
        // has to carry one.
        edit->setMaxLength(f.value("length").toInt());
        widget = edit;
    } else if (kind == QLatin1String("QLabel")) {
        auto* label = new QLabel(parent);
        // Set before the text, so that a caption that looks like markup is shown as written.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setFrameStyle(f.value("frame").toInt());
        label->setAlignment(Qt::Alignment(f.value("align").toInt()));
        label->setWordWrap(f.contains("wrap"));
        widget = label;
    } else if (kind == QLatin1String("QComboBox")) {
        auto* list = new QComboBox(parent);
        if (f.contains("model")) {
            // Shares the model of a list made earlier, found by its id, so the line of the list
            // that is pointed to has to come first.
            list->setModel(lists.value(f.value("model").toInt())->model());
        } else if (f.contains("numbers")) {
            list->setModel(new QStringListModel(f.value("numbers").split(QLatin1Char('\n')), list));
        } else {
            // Entries are separated by \x1e, and \x1f parts an entry's text from its tool tip. The
            // counter follows the items added, so each tip lands on the item just appended.
            int i = 0;
            for (const QString& entry :
                 f.value("entries").split(QLatin1Char('\x1e'), Qt::SkipEmptyParts)) {
                list->addItem(entry.section(QLatin1Char('\x1f'), 0, 0));
                const QString tip = entry.section(QLatin1Char('\x1f'), 1);
                if (!tip.isEmpty()) list->setItemData(i, tip, Qt::ToolTipRole);
                ++i;
            }
        }
        if (f.contains("popup")) list->view()->setMinimumWidth(f.value("popup").toInt());
        // Done once the items are in, since an index has nothing to select in an empty list.
        list->setCurrentIndex(f.value("current").toInt());
        lists.insert(f.value("id").toInt(), list);
        widget = list;
    } else if (kind == QLatin1String("QTableWidget")) {
        auto* grid = new QTableWidget(f.value("rows").toInt(), f.value("columns").toInt(), parent);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->setHorizontalHeaderLabels(f.value("headings").split(QLatin1Char('\n')));
        const QStringList cells = f.value("cells").split(QLatin1Char('\n'));
        for (int r = 0; r < grid->rowCount(); ++r) {
            for (int c = 0; c < grid->columnCount(); ++c) {
                // Cells are listed row by row: with 3 columns, row 2 and column 1 is entry 7. A
                // list that ends early leaves the remaining cells empty.
                auto* item = new QTableWidgetItem(cells.value(r * grid->columnCount() + c));
                if (c == 0) item->setBackground(grid->palette().button());
                grid->setItem(r, c, item);
            }
        }
        const QList<int> widths = Numbers(f.value("widths"));
        for (int c = 0; c < widths.size(); ++c) grid->setColumnWidth(c, widths[c]);
        const int row = f.value("row").toInt();
        grid->verticalHeader()->setDefaultSectionSize(row);
        grid->horizontalHeader()->setFixedHeight(row + 2);
        widget = grid;
    } else {
        return nullptr;
    }
    if (f.contains("font")) {
        // Four parts: families parted by commas, point size, bold, monospace. "A,B;9.5;1;0" is
        // family A with B as fallback, 9.5 points, bold, with no monospace hint.
        const QStringList font = f.value("font").split(QLatin1Char(';'));
        QFont face(font.value(0).section(QLatin1Char(','), 0, 0));
        face.setFamilies(font.value(0).split(QLatin1Char(',')));
        if (font.value(3) == QLatin1String("1")) face.setStyleHint(QFont::Monospace);
        face.setPointSizeF(font.value(1).toDouble());
        face.setBold(font.value(2) == QLatin1String("1"));
        widget->setFont(face);
    }
    // Window colour, then text colour; an empty part keeps the widget's own, so ";#ff0000" changes
    // the text alone.
    if (f.contains("colours")) {
        QPalette palette = widget->palette();
        const QString window = f.value("colours").section(QLatin1Char(';'), 0, 0);
        const QString text = f.value("colours").section(QLatin1Char(';'), 1, 1);
        if (!window.isEmpty()) palette.setColor(QPalette::Window, QColor(window));
        if (!text.isEmpty()) palette.setColor(QPalette::WindowText, QColor(text));
        widget->setPalette(palette);
    }
    // Set both ways rather than only switched on, because QScrollArea::setWidget turns the fill on
    // for its content.
    widget->setAutoFillBackground(f.contains("fill"));
    if (f.contains("tip")) widget->setToolTip(f.value("tip"));
    if (f.contains("disabled")) widget->setEnabled(false);
    const QList<int> place = Numbers(f.value("place"));
    // A status bar lays out its own widgets, and a main window or scroll area places its content,
    // so the listed place is applied only under other parents.
    if (auto* bar = qobject_cast<QStatusBar*>(parent)) {
        bar->addPermanentWidget(widget, f.contains("stretch") ? 1 : 0);
    } else if (place.size() == 4 && !qobject_cast<QMainWindow*>(parent) &&
               !qobject_cast<QScrollArea*>(parent)) {
        widget->setGeometry(place[0], place[1], place[2], place[3]);
    }
    const QList<int> minimum = Numbers(f.value("minimum"));
    if (minimum.size() == 2) {
        if (f.contains("fixed")) {
            widget->setFixedSize(minimum[0], minimum[1]);
        } else {
            widget->setMinimumSize(minimum[0], minimum[1]);
        }
    }
    // An explicit hide lasts when main shows the window; children not hidden this way appear with
    // it.
    if (f.contains("hidden")) widget->hide();
    // Only the size is used for the main window; its listed position is left to the window system.
    if (auto* window = qobject_cast<QMainWindow*>(widget); window && place.size() == 4)
        window->resize(place[2], place[3]);
    return widget;
}

}  // namespace
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
#ifdef KVL_FLOOR_CONTROLS
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_floor_controls CONTROLS [WIDTH HEIGHT]\n");
        return 2;
    }
    // Comes before any widget is made, so that the palettes Make reads and extends are already
    // this style's.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "startup_floor_controls: cannot read %s\n", argv[1]);
        return 2;
    }
    QHash<int, QWidget*> made;
    QHash<int, QComboBox*> lists;
    // Declared after app, so the window and its children are destroyed while the application
    // object still exists.
    std::unique_ptr<QWidget> owned;
    QWidget* window = nullptr;
    // One pass in file order: a parent's line must precede its children's, as they find it by id
    // in `made`. The first widget built becomes the window, and the icons line takes effect only
    // after it.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("icons=")) {
            QIcon icon;
            for (const QString& path :
                 QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(6)))
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                icon.addPixmap(QPixmap(path));
            }
            if (window) window->setWindowIcon(icon);
            continue;
        }
        const Fields fields = Parse(line);
        // Also passes over blank lines, such as the one the split leaves after a final newline.
        if (!fields.contains("kind")) continue;
        QWidget* widget = Make(fields, made.value(fields.value("parent").toInt()), lists);
        if (!widget) continue;
        made.insert(fields.value("id").toInt(), widget);
        if (!window) {
            window = widget;
            owned.reset(widget);
        }
    }
    if (!window) {
        std::fprintf(stderr, "startup_floor_controls: %s holds no window\n", argv[1]);
        return 2;
    }
    // The program's name, the list, width and height make 4; this size replaces the one from the
    // list. The other variants take no list, so they test for 3.
    if (argc == 4) window->resize(std::atoi(argv[2]), std::atoi(argv[3]));
#elif defined(KVL_FLOOR_LABEL)
    QLabel label(QStringLiteral("Karvell (KVL) Router Protocol Test Program"));
    QWidget* window = &label;
    if (argc == 3) window->resize(std::atoi(argv[1]), std::atoi(argv[2]));
#else
    QWidget bare;
    QWidget* window = &bare;
    if (argc == 3) window->resize(std::atoi(argv[1]), std::atoi(argv[2]));
#endif
    // Shown only once everything is built, so the first paint covers the finished window.
    window->show();
    return QApplication::exec();
}
