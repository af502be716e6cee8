#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kvl::test {

// Answers each modal dialog of type Dialog (a message box, the "Port…" input) while it is
// up, as the operator would, so that nothing that raises one blocks on it. It looks every
// `everyMs` milliseconds, from inside the dialog's own event loop.
template <typename Dialog>
class ModalAnswer : public QObject {
  public:
    explicit ModalAnswer(std::function<void(Dialog&)> answer, int everyMs = 10,
                         QObject* parent = nullptr)
        : QObject(parent), answer_(std::move(answer)) {
        auto* poll = new QTimer(this);
        poll->setInterval(everyMs);
        connect(poll, &QTimer::timeout, this, [this] {
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                answer_(*dialog);
            }
        });
        poll->start();
    }

  private:
    std::function<void(Dialog&)> answer_;
};

}  // namespace kvl::test
