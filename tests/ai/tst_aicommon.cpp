#include "aicommon.h"

#include <QtTest>

class TestAiCommon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testReportsInstalledOcrData()
    {
        qunsetenv("LUMENTRAC_STANDIN_AI_UNAVAILABLE");
        QVERIFY(is_ai_subsystem_inited());
    }

    void testSettingForcesUnavailable()
    {
        qputenv("LUMENTRAC_STANDIN_AI_UNAVAILABLE", "1");
        QVERIFY(!is_ai_subsystem_inited());
        qunsetenv("LUMENTRAC_STANDIN_AI_UNAVAILABLE");
    }

    void testMissingOcrDataIsUnavailable()
    {
        QTemporaryDir empty;
        qputenv("TESSDATA_PREFIX", QFile::encodeName(empty.path()));
        QVERIFY(!is_ai_subsystem_inited());
        qunsetenv("TESSDATA_PREFIX");
    }
};

QTEST_GUILESS_MAIN(TestAiCommon)
#include "tst_aicommon.moc"
