// The resource collection "qml" carries every file of qml/, qml/basecomponent/
// and image/ under the same paths, so nothing the pages load is missing
// from the program.
#include "testpaths.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QtTest>

int qInitResources_qml();

namespace {

QSet<QString> filesBelow(const QString &root, const QStringList &suffixes)
{
    QSet<QString> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        for (const QString &suffix : suffixes) {
            if (path.endsWith(suffix))
                files.insert(QDir(root).relativeFilePath(path));
        }
    }
    return files;
}

} // namespace

class tst_QmlResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testEveryFileIsCarriedUnderItsPath_data();
    void testEveryFileIsCarriedUnderItsPath();
};

void tst_QmlResources::testEveryFileIsCarriedUnderItsPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("qml") << "qml" << QStringList{".qml", ".js"};
    QTest::newRow("image") << "image" << QStringList{".svg", ".png"};
}

void tst_QmlResources::testEveryFileIsCarriedUnderItsPath()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, suffixes);
    QVERIFY(qInitResources_qml());
    const QSet<QString> source = filesBelow(QStringLiteral(LUMENTRAC_SOURCE_DIR "/") + folder, suffixes);
    const QSet<QString> carried = filesBelow(QStringLiteral(":/") + folder, suffixes);
    QVERIFY(!source.isEmpty());
    QCOMPARE(carried, source);
}

QTEST_GUILESS_MAIN(tst_QmlResources)

#include "tst_qmlresources.moc"
