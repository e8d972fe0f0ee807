// The AI-unavailable message box: its texts and buttons, and "Go Now"
// starting the control center's AI page.

#include "subsystemunavailablewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestSubsystemUnavailableWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bin;
    QString m_startedWith;

    static QAbstractButton *buttonWithText(QMessageBox &box, const QString &text)
    {
        for (QAbstractButton *button : box.buttons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A control center of our own on PATH records how it was started.
        QVERIFY(m_bin.isValid());
        m_startedWith = m_bin.filePath(QStringLiteral("started-with"));
        QFile script(m_bin.filePath(QStringLiteral("vemo-control-center")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(m_startedWith).toUtf8());
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ':' + qgetenv("PATH"));
    }

    void cleanup()
    {
        QFile::remove(m_startedWith);
    }

    void testBoxTellsTheServiceIsMissing()
    {
        SubsystemUnavailableWindow box;
        QCOMPARE(box.icon(), QMessageBox::Warning);
        QCOMPARE(box.text(), QStringLiteral("AI service unavailable"));
        QCOMPARE(box.informativeText(),
                 QStringLiteral("The AI subsystem was not detected, and the AI service of the application cannot be used. "
                                "Please go to the System Settings > AI Module Management page to install."));
        QVERIFY(box.windowTitle().isEmpty());
        QCOMPARE(box.buttons().size(), 2);

        QAbstractButton *cancel = buttonWithText(box, QStringLiteral("Cancel"));
        QAbstractButton *goNow = buttonWithText(box, QStringLiteral("Go Now"));
        QVERIFY(cancel);
        QVERIFY(goNow);
        QCOMPARE(box.buttonRole(cancel), QMessageBox::RejectRole);
        QCOMPARE(box.buttonRole(goNow), QMessageBox::AcceptRole);
        QCOMPARE(box.defaultButton(), goNow);
        QCOMPARE(goNow->accessibleName(), QStringLiteral("tavex-ai-lumentrac_QPushButton_goNow"));
    }

    void testGoNowStartsTheControlCenterPageAndCloses()
    {
        SubsystemUnavailableWindow box;
        QTimer::singleShot(0, &box, [&box] { buttonWithText(box, QStringLiteral("Go Now"))->click(); });
        box.exec();
        QVERIFY(!box.isVisible());
        QTRY_VERIFY(QFile::exists(m_startedWith));
        QFile file(m_startedWith);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("-m aisubsystem\n"));
    }

    void testCancelAndEscapeCloseWithoutStartingAnything_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void testCancelAndEscapeCloseWithoutStartingAnything()
    {
        QFETCH(bool, escape);
        SubsystemUnavailableWindow box;
        QTimer::singleShot(0, &box, [&box, escape] {
            if (escape)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                buttonWithText(box, QStringLiteral("Cancel"))->click();
        });
        box.exec();
        QVERIFY(!box.isVisible());
        QTest::qWait(200);
        QVERIFY(!QFile::exists(m_startedWith));
    }

    void testGoNowWithoutControlCenterStillCloses()
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        SubsystemUnavailableWindow box;
        QTimer::singleShot(0, &box, [&box] { buttonWithText(box, QStringLiteral("Go Now"))->click(); });
        box.exec();
        qputenv("PATH", path);
        QVERIFY(!box.isVisible());
    }
};

QTEST_MAIN(TestSubsystemUnavailableWindow)

#include "tst_subsystemunavailablewindow.moc"
