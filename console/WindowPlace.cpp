#include "WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <vector>

namespace kvl {

namespace {

constexpr int kGapPx = 8;
// Narrower than this, the rows of a log beside the main window would be mostly cut: the
// window goes elsewhere instead.
constexpr int kNarrowestBesidePx = 480;

qint64 Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64{rect.width()} * rect.height();
}

// Moved, not shrunk, to lie whole on the screen.
QRect OnScreen(QRect place, const QRect& available) {
    place.moveLeft(
        std::clamp(place.left(), available.left(), available.right() + 1 - place.width()));
    place.moveTop(
        std::clamp(place.top(), available.top(), available.bottom() + 1 - place.height()));
    return place;
}

}  // namespace

QRect PlaceBeside(const QRect& mainFrame, const QSize& wanted, const QRect& available,
                  int narrowestPx, const QList<QRect>& open) {
    const QSize size = wanted.boundedTo(available.size());
    const int narrowest = std::min(size.width(), std::max(kNarrowestBesidePx, narrowestPx));
    std::vector<QRect> spots;  // in the order they are preferred
    // Columns right and left of a window, each as wide as the room there if that is wide
    // enough: level with the window's top, then under each window open in the column.
    auto besideOf = [&](const QRect& anchor) {
        const int roomRight = available.right() - anchor.right() - kGapPx;
        const int roomLeft = anchor.left() - available.left() - kGapPx;
        std::vector<std::pair<int, int>> columns;  // left, width
        if (roomRight >= narrowest) {
            columns.emplace_back(anchor.right() + 1 + kGapPx, std::min(size.width(), roomRight));
        }
        if (roomLeft >= narrowest) {
            const int width = std::min(size.width(), roomLeft);
            columns.emplace_back(anchor.left() - kGapPx - width, width);
        }
        for (const auto& [left, width] : columns) {
            std::vector<int> tops;
            for (const QRect& other : open) {
                if (other.left() < left + width && other.right() >= left) {
                    tops.push_back(other.bottom() + 1 + kGapPx);
                }
            }
            std::sort(tops.begin(), tops.end());
            tops.insert(tops.begin(), anchor.top());
            for (const int top : tops) {
                spots.push_back(
                    OnScreen({QPoint(left, top), QSize(width, size.height())}, available));
            }
        }
    };
    besideOf(mainFrame);
    // Below or above it where the whole window fits.
    if (available.bottom() - mainFrame.bottom() - kGapPx >= size.height()) {
        spots.push_back(
            OnScreen({QPoint(mainFrame.left(), mainFrame.bottom() + 1 + kGapPx), size}, available));
    }
    if (mainFrame.top() - available.top() - kGapPx >= size.height()) {
        spots.push_back(OnScreen(
            {QPoint(mainFrame.left(), mainFrame.top() - kGapPx - size.height()), size}, available));
    }
    // Beside the windows open, then over the main window, each window further in than the one
    // before, or under one already open.
    for (const QRect& other : open) besideOf(other);
    for (qsizetype step = 1; step <= open.size() + 1; ++step) {
        const int in = static_cast<int>(step) * 4 * kGapPx;
        spots.push_back(OnScreen({mainFrame.topLeft() + QPoint(in, in), size}, available));
    }
    for (const QRect& other : open) {
        spots.push_back(
            OnScreen({QPoint(other.left(), other.bottom() + 1 + kGapPx), size}, available));
    }
    // Last, every spot lined up with an edge of the screen, the main window or an open window,
    // for the one that covers least where nothing above is free.
    std::vector<int> lefts{available.left(), available.right() + 1 - size.width()};
    std::vector<int> tops{available.top(), available.bottom() + 1 - size.height()};
    auto edgesOf = [&](const QRect& other) {
        lefts.insert(lefts.end(), {other.left(), other.right() + 1 + kGapPx,
                                   other.left() - kGapPx - size.width()});
        tops.insert(tops.end(), {other.top(), other.bottom() + 1 + kGapPx,
                                 other.top() - kGapPx - size.height()});
    };
    edgesOf(mainFrame);
    for (const QRect& other : open) edgesOf(other);
    for (const int left : lefts) {
        for (const int top : tops) spots.push_back(OnScreen({QPoint(left, top), size}, available));
    }

    // The first spot that hides the least of any one open window (a window hidden whole is
    // lost to the operator), then the least of them all, then of the main window.
    auto covered = [&](const QRect& spot) {
        qint64 mostPercent = 0;
        qint64 others = 0;
        for (const QRect& other : open) {
            const qint64 hidden = Area(spot.intersected(other));
            others += hidden;
            if (Area(other) > 0) mostPercent = std::max(mostPercent, 100 * hidden / Area(other));
        }
        return std::tuple{mostPercent, others, Area(spot.intersected(mainFrame))};
    };
    QRect best = spots.front();
    auto least = covered(best);
    for (const QRect& spot : spots) {
        if (const auto cover = covered(spot); cover < least) {
            best = spot;
            least = cover;
        }
    }
    return best;
}

namespace {

QMargins OwnFrame(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    return {inside.left() - frame.left(), inside.top() - frame.top(),
            frame.right() - inside.right(), frame.bottom() - inside.bottom()};
}

}  // namespace

QMargins FrameMargins(const QWidget& window) {
    const QMargins own = OwnFrame(window);
    const QWidget* main = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    return own.isNull() && main && main != &window ? OwnFrame(*main) : own;
}

void ShowBeside(QWidget& window, const QWidget& main, bool& placed, int keepsLayoutPx) {
    if (!placed && !window.isVisible()) {
        // The window's own frame is not known before it is shown: it takes the main window's.
        const QRect mainFrame = main.frameGeometry();
        const QMargins frame = OwnFrame(main);
        const QScreen* screen = main.screen() ? main.screen() : QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : mainFrame;
        // A window's layout may hold it wider than the room beside: it goes elsewhere then.
        const int narrowest =
            std::max({window.minimumSizeHint().width(), window.minimumWidth(), keepsLayoutPx}) +
            frame.left() + frame.right();
        // The main window's other windows shown now, the About box too.
        QList<QRect> open;
        for (const QWidget* other : main.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != &window && other->isWindow() && other->isVisible()) {
                open.append(other->frameGeometry());
            }
        }
        const QRect place =
            PlaceBeside(mainFrame, window.size().grownBy(frame), available, narrowest, open);
        window.setGeometry(place.marginsRemoved(frame));
    }
    placed = true;
    window.show();
}

}  // namespace kvl
