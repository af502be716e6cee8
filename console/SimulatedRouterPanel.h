#pragma once

#include <QWidget>

#include "RouterModel.h"

class QLabel;
class QLineEdit;
class QSpinBox;

namespace kvl {

class frmRTR;

// The "Simulated router" settings: the faults of the window's own simulated router, its answer
// delay and the seed of its draws, so that a crosspoint test can be shown to find them. Each
// change goes to the router at once (a crosspoint text when Enter is pressed or the box is
// left); a text the router cannot take is named below the boxes and the router keeps the faults
// it has. Its window title names it, for a host that shows panels by title.
class SimulatedRouterPanel : public QWidget {
    Q_OBJECT

  public:
    explicit SimulatedRouterPanel(frmRTR& window, QWidget* parent = nullptr);
    ~SimulatedRouterPanel() override;

    // What the panel says the router has now, or why a text was not taken.
    QString summary() const;

  signals:
    // The router took new settings.
    void applied();

  private:
    void apply();
    // The boxes and the summary from what the window's router has, whoever set it.
    void showRouterSettings();
    void showApplied();

    frmRTR& window_;
    QLineEdit* crosspointFaults_ = nullptr;
    QSpinBox* dropPercent_ = nullptr;
    QSpinBox* nakPercent_ = nullptr;
    QSpinBox* delayMs_ = nullptr;
    QSpinBox* seed_ = nullptr;
    QLabel* summary_ = nullptr;
    // While the panel's own change goes to the router: the boxes keep what was typed.
    bool applying_ = false;
};

}  // namespace kvl
