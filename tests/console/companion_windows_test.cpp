// The main window's companion windows (the Line Log, the Tap window, the crosspoint view):
// where they open when no place is remembered for them, beside the main window and clear of
// each other on the screen, and what they show there. The window tests run on the screen the
// run is given, 1024x768 or 1920x1080.
#include <QHeaderView>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "CrosspointWindow.h"
#include "WindowFixture.h"
#include "WindowPlace.h"

namespace kvl::test {
namespace {

// Every window on the screen, and none hiding another opened before it whole.
void ExpectOnScreenAndFindable(const QRect& screen, const QList<QRect>& frames) {
    for (qsizetype i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(screen.contains(frames[i]));
        for (qsizetype j = 0; j < i; ++j) {
            EXPECT_NE(frames[i].intersected(frames[j]), frames[j]) << "hides window " << j;
        }
    }
}

// The three opened one after another at the sizes they open at under a window manager,
// frames included, beside a main window of 583 by 784 at the top of the screen (centred on
// it when in the centre).
TEST(CompanionPlaceTest, EachWindowGoesBesideTheMainWindowWhereTheOthersAreNot) {
    const QSize mainSize(583, 784);
    const QSize wanted[3] = {{1042, 445}, {1122, 505}, {1090, 585}};
    const int narrowest[3] = {618, 791, 663};
    struct Case {
        const char* name;
        QSize screen;
        QPoint mainAt;
        QRect expected[3];
        int besideMain;  // the first windows that leave the main window clear
        int apart;       // the first windows that leave each other clear
    };
    const Case cases[] = {
        // No room beside a window as wide as the screen: each goes where it hides least of
        // the ones before, the Line Log's title and the Tap window's foot still showing.
        {"1024x768, main at the left",
         {1024, 768},
         {0, 0},
         {{0, 32, 1024, 445}, {0, 263, 1024, 505}, {0, 96, 1024, 585}},
         0,
         1},
        {"1024x768, main in the centre",
         {1024, 768},
         {220, 0},
         {{0, 32, 1024, 445}, {0, 263, 1024, 505}, {0, 96, 1024, 585}},
         0,
         1},
        {"1024x768, main at the right",
         {1024, 768},
         {441, 0},
         {{0, 32, 1024, 445}, {0, 263, 1024, 505}, {0, 96, 1024, 585}},
         0,
         1},
        // Right of it, the Tap window under the Line Log; the crosspoint view has no free
        // spot left and goes over the main window's foot.
        {"1920x1080, main at the left",
         {1920, 1080},
         {0, 0},
         {{591, 0, 1042, 445}, {591, 453, 1122, 505}, {0, 495, 1090, 585}},
         2,
         2},
        // The Line Log narrowed to the room right of it; the Tap window is wider than the room
        // on either side.
        {"1920x1080, main in the centre",
         {1920, 1080},
         {668, 148},
         {{1259, 148, 661, 445}, {0, 0, 1122, 505}, {161, 495, 1090, 585}},
         1,
         2},
        {"1920x1080, main at the right",
         {1920, 1080},
         {1337, 0},
         {{287, 0, 1042, 445}, {207, 453, 1122, 505}, {830, 96, 1090, 585}},
         2,
         2},
        // Room for all three: the crosspoint view right of the Tap window, narrowed to the room.
        {"2560x1440, main at the left",
         {2560, 1440},
         {0, 0},
         {{591, 0, 1042, 445}, {591, 453, 1122, 505}, {1721, 453, 839, 585}},
         3,
         3},
        {"2560x1440, main in the centre",
         {2560, 1440},
         {988, 328},
         {{1579, 328, 981, 445}, {1579, 781, 981, 505}, {0, 328, 980, 585}},
         3,
         3},
        {"2560x1440, main at the right",
         {2560, 1440},
         {1977, 0},
         {{927, 0, 1042, 445}, {847, 453, 1122, 505}, {0, 453, 839, 585}},
         3,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect screen({0, 0}, c.screen);
        const QRect main(c.mainAt, mainSize);
        QList<QRect> open;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const QRect place = PlaceBeside(main, wanted[i], screen, narrowest[i], open);
            EXPECT_EQ(place, c.expected[i]);
            if (i < c.besideMain) {
                EXPECT_FALSE(place.intersects(main));
            }
            if (i < c.apart) {
                for (const QRect& other : open) EXPECT_FALSE(place.intersects(other));
            }
            open.append(place);
        }
        ExpectOnScreenAndFindable(screen, open);
    }
}

// What is open decides; the window's own wishes still hold.
TEST(CompanionPlaceTest, OpenWindowsElsewhereOrGoneLeaveTheFirstSpot) {
    const QRect screen(0, 0, 1920, 1080);
    const QRect main(0, 0, 583, 784);
    const QSize wanted(1042, 445);
    const QRect first(591, 0, 1042, 445);
    struct Case {
        const char* name;
        QList<QRect> open;
        QRect expected;
    };
    const Case cases[] = {
        {"nothing open", {}, first},
        {"the About box over the main window", {{60, 300, 466, 145}}, first},
        {"a window on another screen", {{1920, 0, 1042, 445}}, first},
        {"a window where the first one goes: under it", {first}, {591, 453, 1042, 445}},
        {"a short window there: under that one", {{700, 0, 400, 200}}, {591, 208, 1042, 445}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceBeside(main, wanted, screen, 618, c.open), c.expected);
    }
}

enum class MainAt { Left, Centre, Right };
const char* Words(MainAt at) {
    return at == MainAt::Left ? "AtTheLeft" : at == MainAt::Centre ? "InTheCentre" : "AtTheRight";
}
void PrintTo(MainAt at, std::ostream* out) {
    *out << Words(at);
}

class CompanionWindowsTest : public WindowTest, public ::testing::WithParamInterface<MainAt> {
  protected:
    QRect screen() const { return window->screen()->availableGeometry(); }
    // The main window at the top of the screen, at its left, centre or right.
    void placeMain(MainAt at) {
        const int width = window->frameGeometry().width();
        const int x = at == MainAt::Left     ? screen().left()
                      : at == MainAt::Centre ? screen().center().x() - width / 2
                                             : screen().right() + 1 - width;
        window->move(x, screen().top());
        ASSERT_EQ(window->frameGeometry().topLeft(), QPoint(x, screen().top()));
    }
    // Opens a companion window with its button on the status line.
    void open(const char* button, QWidget& opened) {
        QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&opened)) << button;
    }
};

TEST_P(CompanionWindowsTest, OpenedTogetherTheyLieBesideTheMainWindowNotOverEachOther) {
    placeMain(GetParam());
    open("cmdLineLog", window->lineLogWindow());
    open("cmdTap", window->tapWindow());
    open("cmdCrosspoints", window->crosspointWindow());
    const QList<QRect> frames = {window->lineLogWindow().frameGeometry(),
                                 window->tapWindow().frameGeometry(),
                                 window->crosspointWindow().frameGeometry()};
    ExpectOnScreenAndFindable(screen(), frames);
    // Never narrowed beside the main window so far that the panels go under the table: the
    // view would grow over what lies below it.
    const auto* splitter = window->crosspointWindow().findChild<QSplitter*>("crosspointSplitter");
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Horizontal) << Words(GetParam());
    EXPECT_NE(frames[0].topLeft(), frames[1].topLeft());
    EXPECT_NE(frames[0].topLeft(), frames[2].topLeft());
    EXPECT_NE(frames[1].topLeft(), frames[2].topLeft());
    // A screen as wide as two of them holds the Line Log and the Tap window beside the main
    // window, clear of each other.
    if (screen().width() >= 1920 && GetParam() != MainAt::Centre) {
        const QRect main = window->frameGeometry();
        EXPECT_FALSE(frames[0].intersects(main));
        EXPECT_FALSE(frames[1].intersects(main));
        EXPECT_FALSE(frames[0].intersects(frames[1]));
    }
}

INSTANTIATE_TEST_SUITE_P(MainWindow, CompanionWindowsTest,
                         ::testing::Values(MainAt::Left, MainAt::Centre, MainAt::Right),
                         [](const ::testing::TestParamInfo<MainAt>& info) {
                             return std::string(Words(info.param));
                         });

// The crosspoint view with its panels, the "Simulated router" and the "Crosspoint test".
class CrosspointLayoutTest : public WindowTest {
  protected:
    CrosspointWindow& view() const { return window->crosspointWindow(); }
    // The table's rows shown whole.
    int wholeRows() const {
        return view().view()->viewport()->height() /
               view().view()->verticalHeader()->defaultSectionSize();
    }
    // Checks what the operator sees of the view now, on each of its tabs, and leaves a picture
    // of it in KVL_LAYOUT_SHOTS, where that names a folder.
    void expectUsable(const char* name) {
        SCOPED_TRACE(name);
        QTest::qWait(50);  // a window grown for its panels grows once the resize is done
        EXPECT_TRUE(screen().contains(view().frameGeometry()))
            << Text(view().frameGeometry()) << " on " << Text(screen());
        QTabWidget* tabs = view().panels();
        for (int tab = 0; tab < tabs->count(); ++tab) {
            SCOPED_TRACE(tabs->tabText(tab).toStdString());
            tabs->setCurrentIndex(tab);
            QApplication::processEvents();
            EXPECT_GE(wholeRows(), 8);
            // Each control of the panel whole in its page, the page within the window.
            QWidget* page = tabs->currentWidget();
            EXPECT_GE(page->height(), page->minimumSizeHint().height());
            EXPECT_TRUE(
                view().rect().contains(QRect(page->mapTo(&view(), QPoint()), page->size())));
            for (const QWidget* control : page->findChildren<QWidget*>()) {
                if (!control->isVisibleTo(page) || control->isWindow()) continue;
                const QRect at(control->mapTo(page, QPoint()), control->size());
                EXPECT_TRUE(page->rect().contains(at))
                    << control->objectName().toStdString() << " at " << Text(at);
            }
            if (const QByteArray shots = qgetenv("KVL_LAYOUT_SHOTS"); !shots.isEmpty()) {
                view().grab().save(QStringLiteral("%1/crosspoints-%2x%3-%4-tab%5.png")
                                       .arg(QString::fromLocal8Bit(shots))
                                       .arg(screen().width())
                                       .arg(screen().height())
                                       .arg(QLatin1String(name))
                                       .arg(tab));
            }
        }
    }
    QRect screen() const { return window->screen()->availableGeometry(); }
    static std::string Text(const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    }
};

TEST_F(CrosspointLayoutTest, TheTableShowsEightRowsAndEachPanelItsControls) {
    window->move(screen().topLeft());
    window->showCrosspoints();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view()));
    expectUsable("opened");
    // As narrow as the table whole: the panels go below it.
    view().resize(700, view().height());
    expectUsable("narrow");
    // Wide again, then moved down to the screen's foot and narrowed: no room below to grow.
    view().move(screen().left(), view().y());
    view().resize(screen().width() - (view().frameGeometry().width() - view().width()), 560);
    expectUsable("wide");
    view().move(view().x(), screen().bottom() + 1 - view().frameGeometry().height());
    view().resize(700, view().height());
    expectUsable("low");
}

}  // namespace
}  // namespace kvl::test
