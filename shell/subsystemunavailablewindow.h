#pragma once

#include <QMessageBox>

// The modal message shown instead of the program when the desktop's AI
// subsystem is missing; "Go Now" opens the control center's page for it.
class SubsystemUnavailableWindow : public QMessageBox
{
    Q_OBJECT

public:
    explicit SubsystemUnavailableWindow(QWidget *parent = nullptr);

public Q_SLOTS:
    void openSubsystemInstallPage();
};
