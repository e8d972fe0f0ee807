#include "subsystemunavailablewindow.h"

#include "controlcenter.h"

#include <QPushButton>

SubsystemUnavailableWindow::SubsystemUnavailableWindow(QWidget *parent) : QMessageBox(parent)
{
    setIcon(QMessageBox::Warning);
    setText(tr("AI service unavailable"));
    setInformativeText(tr("The AI subsystem was not detected, and the AI service of the application cannot be used. "
                          "Please go to the System Settings > AI Module Management page to install."));
    addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton *goNow = addButton(tr("Go Now"), QMessageBox::AcceptRole);
    goNow->setAccessibleName(QStringLiteral("tavex-ai-lumentrac_QPushButton_goNow"));
    setDefaultButton(goNow);
    connect(goNow, &QPushButton::clicked, this, &SubsystemUnavailableWindow::openSubsystemInstallPage);
}

void SubsystemUnavailableWindow::openSubsystemInstallPage()
{
    // The box closes and the program ends whether it started or not.
    openAiSubsystemInstallPage();
}
