#include "aicommon.h"
#include "configmanager.h"
#include "controlcentercontrol.h"
#include "datetimeformatter.h"
#include "dpkgcontrol.h"
#include "messagerecorder.h"
#include "ocrprobe.h"
#include "regioncrop.h"
#include "retrypause.h"
#include "searchstore.h"
#include "settingsschema.h"
#include "standinprocess.h"
#include "testpaths.h"
#include "textrecognition_control.h"
#include "userguidecontrol.h"
#include "videoimageprovider.h"
#include "videoinfo.h"
#include "videopreviewitem.h"
#include "videoreader.h"
#include "visiontesthelpers.h"

#include <QGSettings/qgsettings.h>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

namespace {

const QDate searchDay(2024, 5, 10);
const QString providerPrefix = QStringLiteral("videoImageProvider/");

// "beta" is on frames 1 to 40 (5 of them semantic matches too), "alpha"
// on 41 to 50 and nowhere semantic, "gamma" only semantic (frames 51 to 55),
// "delta" nowhere.
QString searchText(int n)
{
    QString text;
    if (n <= 40)
        text += QStringLiteral("beta ");
    if (n <= 5)
        text += SearchStore::visualTag(QStringLiteral("beta")) + QLatin1Char(' ');
    if (n > 40 && n <= 50)
        text += QStringLiteral("alpha ");
    if (n > 50)
        text += SearchStore::visualTag(QStringLiteral("gamma"));
    return text;
}

VideoPreviewItem *itemAt(QAbstractListModel *model, int row)
{
    return model->data(model->index(row), 257).value<VideoPreviewItem *>();
}

QStringList sourcesOf(QAbstractListModel *model)
{
    QStringList sources;
    for (int row = 0; row < model->rowCount(); ++row)
        sources << itemAt(model, row)->videoPreviewImageSource();
    return sources;
}

// Positions of "videoImageProvider/textsearch12g3"-style sources; -1 for any
// other form.
QList<int> positionsOf(const QStringList &sources, int *generation = nullptr)
{
    static const QRegularExpression form(QStringLiteral("^videoImageProvider/(?:textsearch|imagesearch)(\\d+)g(\\d+)$"));
    QList<int> positions;
    for (const QString &source : sources) {
        const QRegularExpressionMatch match = form.match(source);
        positions << (match.hasMatch() ? match.captured(1).toInt() : -1);
        if (generation && match.hasMatch())
            *generation = match.captured(2).toInt();
    }
    return positions;
}

QList<int> range(int from, int count)
{
    QList<int> values;
    for (int i = 0; i < count; ++i)
        values << from + i;
    return values;
}

// Opens the store's gate when a test ends, also after a failed check, so
// that no worker stays blocked in a query.
class GateOpener
{
public:
    explicit GateOpener(SearchStore &store)
        : m_store(store)
    {
    }
    ~GateOpener() { m_store.openGate(); }

private:
    SearchStore &m_store;
};

// Everything VideoInfo is built over, with a store of the test's.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<SearchStore> store;
    std::unique_ptr<VideoReader> reader;
    std::unique_ptr<VideoImageProvider> provider;
    VideoPreviewItem previewItem;
    ConfigManager config;
    std::unique_ptr<VideoInfo> info;

    Fixture()
    {
        store = std::make_unique<SearchStore>(dir.path());
    }

    void build()
    {
        reader = std::make_unique<VideoReader>(store.get());
        provider = std::make_unique<VideoImageProvider>(reader.get());
        info = std::make_unique<VideoInfo>(provider.get(), reader.get(), &previewItem, &config);
    }

    void buildWithSearchDay()
    {
        store->addDay(searchDay, 55, searchText);
        build();
    }

    // A text search whose queries the closed gate holds; true once `waiting`
    // queries wait there.
    bool startHeldSearch(const QString &searchText, int waiting = 1)
    {
        store->closeGate();
        info->showTextSearchResult(searchText);
        return QTest::qWaitFor([&] { return store->waitingQueries() == waiting; });
    }

    QAbstractListModel *text() { return info->getTextMatchResultModel(); }
    QAbstractListModel *image() { return info->getImageMatchResultModel(); }

    // Joins every worker and delivers what it handed over, so that counts
    // taken afterwards are final.
    void settle()
    {
        info->deleteSearchThread();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    QImage served(const QString &source)
    {
        QSize size;
        return provider->requestImage(source.mid(providerPrefix.size()), &size, QSize());
    }
};

// The package-tool stand-ins first on PATH, with the package installed in
// the version given (none for an empty version).
bool useStandInPackageTools(const QString &package, const QString &version)
{
    DpkgStandInControl::setPath({DpkgStandInControl::standInDirectory(), QStringLiteral(LUMENTRAC_STANDIN_BIN_DIR)});
    if (version.isEmpty())
        return DpkgStandInControl::setInstalled({});
    return DpkgStandInControl::setInstalled({{package, version}});
}

// A child process reads its settings schemas once, when it first opens one;
// the theme test runs VideoInfo in one per set of schemas.
const QByteArray themeChildVariable = QByteArrayLiteral("LUMENTRAC_VIDEOINFO_THEME_CHILD");

// The child: sets the style the variable names, where the schema has the
// key, then prints the theme VideoInfo reports.
int runThemeChild(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    registerSharedMetaTypes();
    const QString style = qEnvironmentVariable(themeChildVariable.constData());
    if (isSettingsSchemaInstalled("org.vemo.style")) {
        QGSettings settings(QByteArrayLiteral("org.vemo.style"));
        if (hasSettingsKey(settings, QStringLiteral("styleName")))
            settings.set(QStringLiteral("styleName"), style);
    }
    Fixture fixture;
    fixture.build();
    std::printf("theme %d\n", fixture.info->getThemeType());
    return 0;
}

// The in-segment index a served search image shows.
int shownIndex(Fixture &fixture, const QString &source)
{
    return segmentfixtures::indexOfImage(fixture.served(source));
}

} // namespace

class TestVideoInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        registerSharedMetaTypes();
        setRetryPauseForTesting([] {});
        visionstandin::reset();
        visionstandin::setLanguages("eng");
    }

    void init()
    {
        // The stand-in control center answers every start; the real package
        // tools answer unless a test puts the stand-ins first.
        DpkgStandInControl::setPath({QStringLiteral(LUMENTRAC_STANDIN_BIN_DIR)});
        ControlCenterStandInControl::clearRecord();
        DpkgStandInControl::clearRecordedCalls();
        DpkgStandInControl::setInstalled({});
        // The memory backend keeps settings for the whole process.
        QGSettings(QByteArrayLiteral("org.vemo.style")).reset(QStringLiteral("styleName"));
    }

    // Searching and paging.

    void testFreshSearchPagesThirtySixThenTwelve()
    {
        Fixture fixture;
        fixture.store->addDay(searchDay, 100, [](int) { return QStringLiteral("word"); });
        fixture.build();
        QAbstractItemModelTester tester(fixture.text());
        fixture.info->showTextSearchResult(QStringLiteral("word"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.settle();
        QCOMPARE(positionsOf(sourcesOf(fixture.text())), range(0, 36));
        // Newest first: result 0 is frame 100, the last of its segment.
        QCOMPARE(shownIndex(fixture, sourcesOf(fixture.text()).first()), 99);
        QCOMPARE(shownIndex(fixture, sourcesOf(fixture.text()).at(35)), 64);

        for (const int expected : {48, 60, 72, 84, 96, 100, 100}) {
            fixture.info->clearSearchTask();
            fixture.info->continueShowTextSearchResult(QStringLiteral("word"));
            QTRY_COMPARE(fixture.text()->rowCount(), expected);
            fixture.settle();
            QCOMPARE(fixture.text()->rowCount(), expected);
        }
        QCOMPARE(positionsOf(sourcesOf(fixture.text())), range(0, 100));
        // The other tab's list was stored by the same search: nothing matched.
        QCOMPARE(fixture.image()->rowCount(), 0);
    }

    void testContinuationWithEmptyTextDoesNothing()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.settle();
        fixture.info->continueShowTextSearchResult(QString());
        fixture.settle();
        QCOMPARE(fixture.text()->rowCount(), 36);
    }

    void testNewSearchWhileCountingShowsOnlyItsOwnResults()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        QSignalSpy textEmpty(fixture.info.get(), &VideoInfo::textSearchResultIsEmpty);
        QSignalSpy imageEmpty(fixture.info.get(), &VideoInfo::imageSearchResultIsEmpty);
        GateOpener opener(*fixture.store);
        fixture.store->closeGate();
        // "delta" matches nothing: its worker would report both tabs empty.
        fixture.info->showTextSearchResult(QStringLiteral("delta"));
        QTRY_COMPARE(fixture.store->waitingQueries(), 1);
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        // The keystroke came back while the first search still waits in its query.
        QTRY_COMPARE(fixture.store->waitingQueries(), 2);
        fixture.store->openGate();
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        QTRY_COMPARE(fixture.store->queriesMade(), 4);
        fixture.settle();
        int generation = -1;
        QCOMPARE(positionsOf(sourcesOf(fixture.text()), &generation), range(0, 36));
        QCOMPARE(generation, fixture.reader->currentSearchGeneration());
        QCOMPARE(textEmpty.count(), 0);
        QCOMPARE(imageEmpty.count(), 0);
    }

    void testNewSearchWhileLoadingShowsOnlyItsOwnResults()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_VERIFY(fixture.text()->rowCount() >= 1);
        fixture.info->showTextSearchResult(QStringLiteral("alpha"));
        QTRY_COMPARE(fixture.text()->rowCount(), 10);
        fixture.settle();
        int generation = -1;
        QCOMPARE(positionsOf(sourcesOf(fixture.text()), &generation), range(0, 10));
        QCOMPARE(generation, fixture.reader->currentSearchGeneration());
        // Newest first: alpha is on frames 41 to 50.
        QCOMPARE(shownIndex(fixture, sourcesOf(fixture.text()).first()), 49);
    }

    void testKeystrokesWhileTwoWorkersCountLeaveOneGivenUp()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        QSignalSpy textEmpty(fixture.info.get(), &VideoInfo::textSearchResultIsEmpty);
        GateOpener opener(*fixture.store);
        QVERIFY(fixture.startHeldSearch(QStringLiteral("delta")));
        fixture.info->showTextSearchResult(QStringLiteral("del"));
        QTRY_COMPARE(fixture.store->waitingQueries(), 2);
        fixture.info->showTextSearchResult(QStringLiteral("alpha"));
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        // No third worker: the newest search waits for one to end.
        QTest::qWait(50);
        QCOMPARE(fixture.store->waitingQueries(), 2);
        fixture.store->openGate();
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        QTRY_COMPARE(fixture.store->queriesMade(), 6);
        fixture.settle();
        int generation = -1;
        QCOMPARE(positionsOf(sourcesOf(fixture.text()), &generation), range(0, 36));
        QCOMPARE(generation, fixture.reader->currentSearchGeneration());
        QCOMPARE(textEmpty.count(), 0);
    }

    void testEmptyTextGivesUpCountingWorker()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        GateOpener opener(*fixture.store);
        QVERIFY(fixture.startHeldSearch(QStringLiteral("beta")));
        fixture.info->clearSearchTaskAndResult();
        fixture.info->showTextSearchResult(QString());
        QCOMPARE(fixture.store->waitingQueries(), 1);
        fixture.store->openGate();
        QTRY_COMPARE(fixture.store->queriesMade(), 2);
        fixture.settle();
        QCOMPARE(fixture.text()->rowCount(), 0);
        QCOMPARE(fixture.image()->rowCount(), 0);
    }

    void testContinuationDuringCountsIsChainedAfterThem()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        GateOpener opener(*fixture.store);
        QVERIFY(fixture.startHeldSearch(QStringLiteral("beta")));
        // As the text tab does when it is shown with fewer than 30 cards.
        fixture.info->clearSearchTask();
        fixture.info->continueShowTextSearchResult(QStringLiteral("beta"));
        QCOMPARE(fixture.store->waitingQueries(), 1);
        fixture.store->openGate();
        QTRY_COMPARE(fixture.text()->rowCount(), 36);

        // A further page handed over but not yet appended: the next
        // continuation must start after it, not at the model's row count.
        fixture.info->clearSearchTask();
        fixture.info->continueShowTextSearchResult(QStringLiteral("beta"));
        QElapsedTimer waited;
        waited.start();
        while (fixture.reader->nextTextSearchPosition() < 40 && waited.elapsed() < 20000)
            QThread::msleep(5);
        QCOMPARE(fixture.reader->nextTextSearchPosition(), 40);
        QCOMPARE(fixture.text()->rowCount(), 36);
        fixture.info->clearSearchTask();
        fixture.info->continueShowTextSearchResult(QStringLiteral("beta"));
        fixture.settle();
        QCOMPARE(positionsOf(sourcesOf(fixture.text())), range(0, 40));
    }

    void testTabSwitchDuringCountsFillsTheOtherTab()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        GateOpener opener(*fixture.store);
        QVERIFY(fixture.startHeldSearch(QStringLiteral("beta")));
        fixture.info->clearSearchTask();
        fixture.info->continueShowImageSearchResult(QStringLiteral("beta"));
        fixture.store->openGate();
        QTRY_COMPARE(fixture.image()->rowCount(), 5);
        fixture.settle();
        QCOMPARE(positionsOf(sourcesOf(fixture.image())), range(0, 5));
        // The interrupted search loaded no text page; the text tab pages in
        // from the stored list without a new query.
        QCOMPARE(fixture.text()->rowCount(), 0);
        fixture.info->clearSearchTask();
        fixture.info->continueShowTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        QCOMPARE(fixture.store->queriesMade(), 2);
    }

    void testEmptyListIsAnnouncedOnGuiThread()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        QList<QThread *> threads;
        connect(fixture.info.get(), &VideoInfo::textSearchResultIsEmpty, this,
                [&threads] { threads << QThread::currentThread(); }, Qt::DirectConnection);
        QSignalSpy imageEmpty(fixture.info.get(), &VideoInfo::imageSearchResultIsEmpty);
        fixture.info->showTextSearchResult(QStringLiteral("gamma"));
        QTRY_COMPARE(threads.size(), 1);
        fixture.settle();
        QCOMPARE(threads, QList<QThread *>{QThread::currentThread()});
        QCOMPARE(imageEmpty.count(), 0);
        QCOMPARE(fixture.text()->rowCount(), 0);
        fixture.info->clearSearchTask();
        fixture.info->continueShowImageSearchResult(QStringLiteral("gamma"));
        QTRY_COMPARE(fixture.image()->rowCount(), 5);
    }

    void testImageIdsNeverNameTwoFrames()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        // Every card ever shown: its image source and the frame it showed.
        QMap<QString, QString> frameOfSource;
        bool reused = false;
        auto record = [&](QAbstractListModel *model, int first, int last) {
            for (int row = first; row <= last; ++row) {
                VideoPreviewItem *item = itemAt(model, row);
                const QString frame = item->previewImageDate() + item->previewImageTime();
                const QString source = item->videoPreviewImageSource();
                if (frameOfSource.contains(source) && frameOfSource.value(source) != frame)
                    reused = true;
                frameOfSource.insert(source, frame);
            }
        };
        connect(fixture.text(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { record(fixture.text(), first, last); });
        connect(fixture.image(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { record(fixture.image(), first, last); });

        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.info->clearSearchTask();
        fixture.info->continueShowImageSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.image()->rowCount(), 5);
        fixture.info->showImageSearchResult(QStringLiteral("alpha"));
        fixture.info->clearSearchTask();
        fixture.info->continueShowTextSearchResult(QStringLiteral("alpha"));
        QTRY_COMPARE(fixture.text()->rowCount(), 10);
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.settle();

        QVERIFY(!reused);
        QCOMPARE(frameOfSource.size(), 36 + 5 + 10 + 36);
        for (const QString &source : frameOfSource.keys()) {
            QVERIFY2(positionsOf({source}).first() >= 0, qPrintable(source));
            QVERIFY(!source.contains(QLatin1String("previewImg")));
            QVERIFY(!source.contains(QLatin1String("curShowImg")));
        }
    }

    void testOpenedResultKeepsItsImageAcrossSearches()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.settle();
        const QString opened = sourcesOf(fixture.text()).at(3);
        const QString other = sourcesOf(fixture.text()).at(4);
        const int openedIndex = shownIndex(fixture, opened);
        QCOMPARE(openedIndex, 36);
        fixture.info->pinSearchResultImage(2, opened);

        fixture.info->showTextSearchResult(QStringLiteral("alpha"));
        QTRY_COMPARE(fixture.text()->rowCount(), 10);
        fixture.settle();
        QCOMPARE(shownIndex(fixture, opened), openedIndex);
        QVERIFY(fixture.served(other).isNull());

        // Region recognition reads the opened card's image as well.
        QVERIFY(waitUntilOcrReady(*fixture.reader));
        const int accepted = visionstandin::acceptedSubmissions();
        fixture.info->recognizingTextInImage(2, opened, 0, 0, 50, 50, QStringLiteral("task-pinned"));
        QCOMPARE(visionstandin::acceptedSubmissions(), accepted + 1);

        fixture.info->pinSearchResultImage(2, sourcesOf(fixture.text()).first());
        QVERIFY(fixture.served(opened).isNull());
    }

    void testCardsHoldCardSizedImagesWhileAnOpenedCardHasItsWholeFrame()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        // As the segments hold it: the encoder fits frames to the screen.
        const QSize frameSize =
            fixture.store->getScreenShotImageOfDay(searchDay.toString(QStringLiteral("yyyy-MM-dd")), 1).image.size();
        // A card's image is 234 x 132 of the 1920 x 1034 layout, which the
        // window scales to at most the screen.
        const QScreen *screen = QGuiApplication::primaryScreen();
        const QSizeF screenPixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
        const QSize card(int(std::ceil(234 * screenPixels.width() / 1920)),
                         int(std::ceil(132 * screenPixels.height() / 1034)));
        QVERIFY(card.width() < frameSize.width());

        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.info->clearSearchTask();
        fixture.info->continueShowImageSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.image()->rowCount(), 5);
        fixture.settle();
        const QStringList sources = sourcesOf(fixture.text()) + sourcesOf(fixture.image());
        for (const QString &source : sources) {
            const QImage shown = fixture.served(source);
            QVERIFY2(shown.width() <= card.width() && shown.height() <= card.height(), qPrintable(source));
            // Scaled to fit, not cropped: the card shows the whole frame.
            QVERIFY2(shown.width() == card.width() || shown.height() == card.height(), qPrintable(source));
        }

        const QString opened = sourcesOf(fixture.text()).at(3);
        const int index = shownIndex(fixture, opened);
        fixture.info->pinSearchResultImage(2, opened);
        QCOMPARE(fixture.served(opened).size(), frameSize);
        QCOMPARE(shownIndex(fixture, opened), index);
        QVERIFY(fixture.served(sourcesOf(fixture.text()).at(4)).width() <= card.width());

        // Region recognition reads the whole frame: a region outside the
        // card's image but inside the frame is recognised.
        QVERIFY(waitUntilOcrReady(*fixture.reader));
        const int accepted = visionstandin::acceptedSubmissions();
        fixture.info->recognizingTextInImage(2, opened, frameSize.width() - 100, frameSize.height() - 60,
                                             frameSize.width() - 10, frameSize.height() - 10,
                                             QStringLiteral("task-whole-frame"));
        QCOMPARE(visionstandin::acceptedSubmissions(), accepted + 1);
    }

    void testOpenedResultReadsItsDayIndexByDate()
    {
        Fixture fixture;
        // Each day is wider than twice the screen, so one call loads one day.
        const int frames = QGuiApplication::primaryScreen()->geometry().width() / 4 + 1;
        for (int back = 2; back >= 0; --back) {
            fixture.store->addDay(searchDay.addDays(-back), frames, [back](int n) {
                return (back == 0 && n == 10) || (back == 2 && n == 20) ? QStringLiteral("target") : QString();
            });
        }
        fixture.build();
        QCOMPARE(fixture.info->getDayAppModel()->rowCount(), 1);
        fixture.info->showTextSearchResult(QStringLiteral("target"));
        QTRY_COMPARE(fixture.text()->rowCount(), 2);
        fixture.settle();
        QCOMPARE(itemAt(fixture.text(), 0)->imageDateIndex(), 0);
        QCOMPARE(itemAt(fixture.text(), 1)->imageDateIndex(), -1);

        fixture.info->showPreDayAppData();
        fixture.info->showPreDayAppData();
        QCOMPARE(fixture.info->getDayAppModel()->rowCount(), 3);
        fixture.info->pinSearchResultImage(2, sourcesOf(fixture.text()).at(0));
        QCOMPARE(itemAt(fixture.text(), 0)->imageDateIndex(), 2);
        QCOMPARE(itemAt(fixture.text(), 0)->frameLengthOfDay(), (10 - 1) * 8 + 4);
        fixture.info->pinSearchResultImage(2, sourcesOf(fixture.text()).at(1));
        QCOMPARE(itemAt(fixture.text(), 1)->imageDateIndex(), 0);
        QCOMPARE(itemAt(fixture.text(), 1)->frameLengthOfDay(), (20 - 1) * 8 + 4);
    }

    void testOpeningACardOfAnOlderDayLoadsTheTimelineBackToIt()
    {
        // The card lies on the day between the newest and the oldest.
        const int cardDay = 1;
        const int frame = 7;
        Fixture fixture;
        // Each day is wider than twice the screen, so one load adds one day.
        const int frames = QGuiApplication::primaryScreen()->geometry().width() / 4 + 1;
        for (int back = 2; back >= 0; --back) {
            fixture.store->addDay(searchDay.addDays(-back), frames, [&](int n) {
                return back == cardDay && n == frame ? QStringLiteral("target") : QString();
            });
        }
        fixture.build();
        QAbstractListModel *days = fixture.info->getDayAppModel();
        QCOMPARE(days->rowCount(), 1);
        fixture.info->showTextSearchResult(QStringLiteral("target"));
        QTRY_COMPARE(fixture.text()->rowCount(), 1);
        fixture.settle();
        QCOMPARE(itemAt(fixture.text(), 0)->imageDateIndex(), -1);

        fixture.info->pinSearchResultImage(2, sourcesOf(fixture.text()).first());
        // Loaded down to the card's day and no further.
        QCOMPARE(days->rowCount(), cardDay + 1);
        QCOMPARE(days->data(days->index(0), 257).toString(),
                 DateTimeFormatter::getInstance()->getFormatDateString(
                     searchDay.addDays(-cardDay).toString(QStringLiteral("yyyy/MM/dd"))));
        QCOMPARE(itemAt(fixture.text(), 0)->imageDateIndex(), 0);
        QCOMPARE(itemAt(fixture.text(), 0)->frameLengthOfDay(), (frame - 1) * 8 + 4);
        // Paging back goes on from there.
        fixture.info->showPreDayAppData();
        QCOMPARE(days->rowCount(), 3);
    }

    // Timeline loading.

    void testEarlierDaysLoadUntilTwiceTheScreenIsFilled()
    {
        Fixture fixture;
        const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
        // Newest first: a day a little wider than the screen, the same, and
        // a narrow one; two days fill twice the screen.
        const int wide = screenWidth / 8 + 1;
        fixture.store->addDay(searchDay.addDays(-3), 3, searchText);
        fixture.store->addDay(searchDay.addDays(-2), wide, searchText);
        fixture.store->addDay(searchDay, wide, searchText);
        fixture.build();
        QAbstractListModel *days = fixture.info->getDayAppModel();
        QAbstractItemModelTester tester(days);
        // The day between them has no segments and adds no row.
        QCOMPARE(days->rowCount(), 2);
        fixture.info->showPreDayAppData();
        QCOMPARE(days->rowCount(), 3);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.addDays(-3).toString(Qt::ISODate)), 0);
        // Everything is loaded: further calls do nothing.
        fixture.info->showPreDayAppData();
        QCOMPARE(days->rowCount(), 3);
    }

    void testInvalidHistoryDatesLoadNothing()
    {
        // A day directory whose name passes the day format but is no date.
        struct BadDates : SearchStore
        {
            using SearchStore::SearchStore;
            QStringList getFirstAndLastDay() override { return {QStringLiteral("2024-13-45"), QStringLiteral("2024-05-10")}; }
        };
        QTemporaryDir dir;
        BadDates bad(dir.path());
        VideoReader reader(&bad);
        VideoImageProvider provider(&reader);
        VideoPreviewItem item;
        ConfigManager config;
        VideoInfo info(&provider, &reader, &item, &config);
        info.showPreDayAppData();
        QCOMPARE(info.getDayAppModel()->rowCount(), 0);
    }

    // Region recognition.

    void testRegionCrop_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<float>("startx");
        QTest::addColumn<float>("starty");
        QTest::addColumn<float>("endx");
        QTest::addColumn<float>("endy");
        QTest::addColumn<QRect>("crop");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const QSize size(640, 360);
        QTest::newRow("fractional corners") << size << 10.9f << 20.2f << 110.5f << 60.9f << QRect(10, 20, 99, 40);
        QTest::newRow("whole image") << size << 0.f << 0.f << 640.f << 360.f << QRect(0, 0, 640, 360);
        QTest::newRow("clamped at the right and bottom") << size << 600.f << 300.f << 700.f << 400.f << QRect(600, 300, 40, 60);
        QTest::newRow("clamped at the left and top") << size << -20.f << -10.f << 30.f << 40.f << QRect(0, 0, 30, 40);
        QTest::newRow("empty") << size << 50.f << 50.f << 50.f << 50.f << QRect();
        QTest::newRow("thinner than a pixel") << size << 50.f << 50.f << 50.9f << 80.f << QRect();
        QTest::newRow("reversed") << size << 110.f << 60.f << 10.f << 20.f << QRect();
        QTest::newRow("outside the image") << size << 700.f << 10.f << 800.f << 50.f << QRect();
        QTest::newRow("not a number") << size << nan << 10.f << 100.f << 50.f << QRect();
        QTest::newRow("infinite") << size << 0.f << 0.f << inf << 50.f << QRect();
        QTest::newRow("null image") << QSize() << 0.f << 0.f << 50.f << 50.f << QRect();
    }

    void testRegionCrop()
    {
        QFETCH(QSize, imageSize);
        QFETCH(float, startx);
        QFETCH(float, starty);
        QFETCH(float, endx);
        QFETCH(float, endy);
        QFETCH(QRect, crop);
        QCOMPARE(regionCrop(imageSize, startx, starty, endx, endy), crop);
    }

    // Of what the widened selection read, the lines whose middle lies in the
    // selection, in its pixels; where no row without writing was within
    // reach, the slivers of the lines cut at the read's edges go too.
    void testLinesInSelection_data()
    {
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("read");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QPointF>("firstTopLeft");
        // Lines of the read at rows 0-5 (a sliver), 6-23, 23-40, 40-57, 57-60.
        QTest::newRow("widened to whole lines") << QRect(10, 110, 300, 30) << QRect(10, 100, 300, 61)
                                               << QStringList{"first", "second"} << QPointF(4, -4);
        QTest::newRow("no row without writing within reach")
            << QRect(10, 100, 300, 61) << QRect(10, 100, 300, 61) << QStringList{"first", "second", "third"}
            << QPointF(4, 6);
    }

    void testLinesInSelection()
    {
        QFETCH(QRect, selection);
        QFETCH(QRect, read);
        QFETCH(QStringList, kept);
        QFETCH(QPointF, firstTopLeft);
        const auto line = [](const char *text, double top, double bottom) {
            return OCRTextData{QString::fromLatin1(text), QPolygonF(QRectF(QPointF(4, top), QPointF(200, bottom)))};
        };
        const QVector<OCRTextData> lines{line("---", 0, 5), line("first", 6, 23), line("second", 23, 40),
                                         line("third", 40, 57), line("ee e", 57, 61)};
        const QVector<OCRTextData> result = RegionRead{selection, read}.linesInSelection(lines);
        QCOMPARE(textsOf(result), kept);
        QCOMPARE(result.first().cornerPoints.boundingRect().topLeft(), firstTopLeft);
    }

    void testRegionRecognitionOfLargeImage()
    {
        Fixture fixture;
        // The screen's shape (4:3 here), so the encoder scales the line
        // evenly instead of stretching it to several times its height.
        fixture.store->frameSize = QSize(640, 480);
        fixture.store->addDay(searchDay, 1, searchText, [](int) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(36);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(40, 230, QStringLiteral("Copy this line"));
            return image;
        });
        fixture.build();
        QVERIFY(waitUntilOcrReady(*fixture.reader));
        fixture.info->showCurShowImageItem(0, 1, 7);
        QCOMPARE(fixture.previewItem.curShowImageSource(), QStringLiteral("videoImageProvider/curShowImg7"));
        QAbstractItemModelTester tester(fixture.info->getImageTextModel());
        QSignalSpy ready(fixture.info.get(), &VideoInfo::screenshotOCRTextDataReady);
        // Segments are written at the screen's size: the line lies in the
        // middle band of the large image.
        const QImage large = fixture.reader->getCurShowImage();
        QVERIFY(!large.isNull());
        const float top = large.height() / 3.f + 0.5f;
        fixture.info->recognizingTextInImage(1, fixture.previewItem.curShowImageSource(), 10.5f, top, large.width(),
                                             top + large.height() / 3.f, QStringLiteral("task-1"));
        QCOMPARE(ready.count(), 1);
        QAbstractListModel *lines = fixture.info->getImageTextModel();
        QCOMPARE(lines->rowCount(), 1);
        QObject *line = lines->data(lines->index(0), 257).value<QObject *>();
        QCOMPARE(line->property("text").toString(), QStringLiteral("Copy this line"));
        // In pixels of the region, whose origin is (10, top) of the frame.
        QVERIFY(line->property("x").toInt() < large.width() / 10);
        QVERIFY(line->property("y").toInt() < large.height() / 6);
        QVERIFY(line->property("textWidth").toInt() > large.width() / 4);

        fixture.info->clearRecognizingTextResult();
        QCOMPARE(lines->rowCount(), 0);
    }

    // A 640x480 frame of lines, the first baseline at `top`, `pitch` apart,
    // with a window border at its left edge.
    static QImage linesFrame(const QString &family, int pixelSize, const QStringList &shown, int top, int pitch)
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.fillRect(QRect(4, 0, 2, 480), QColor(60, 60, 60));
        QFont font(family);
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (int i = 0; i < shown.size(); ++i)
            painter.drawText(40, top + pitch * i, shown.at(i));
        return image;
    }

    // The large image of a recorded frame, recognised in `selection` (in
    // pixels of the 640x480 frame, which the segment may store larger): the
    // recognised lines, in the selection's pixels of the large image, and
    // its scale.
    static QList<QObject *> recogniseRegion(Fixture &fixture, const QImage &frame, const QRectF &selection, float *scale)
    {
        fixture.store->frameSize = frame.size();
        fixture.store->addDay(searchDay, 1, searchText, [frame](int) { return frame; });
        fixture.build();
        if (!waitUntilOcrReady(*fixture.reader))
            return {};
        fixture.info->showCurShowImageItem(0, 1, 7);
        const QImage large = fixture.reader->getCurShowImage();
        if (large.isNull())
            return {};
        *scale = large.height() / float(frame.height());
        QSignalSpy ready(fixture.info.get(), &VideoInfo::screenshotOCRTextDataReady);
        fixture.info->recognizingTextInImage(1, fixture.previewItem.curShowImageSource(), selection.left() * *scale,
                                             selection.top() * *scale, selection.right() * *scale,
                                             selection.bottom() * *scale, QStringLiteral("task-region"));
        if (ready.count() != 1)
            return {};
        QAbstractListModel *model = fixture.info->getImageTextModel();
        QList<QObject *> lines;
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->data(model->index(row), 257).value<QObject *>();
        return lines;
    }

    static QStringList textsOfItems(const QList<QObject *> &lines)
    {
        QStringList texts;
        for (const QObject *line : lines)
            texts << line->property("text").toString();
        return texts;
    }

    // A selection that cuts the lines above and below it through their
    // glyphs, with a window border beside them, reads its own lines as the
    // frame shows them, and nothing of the slivers at its edges.
    void testRegionCutThroughLinesReadsItsOwnLines()
    {
        Fixture fixture;
        const QStringList shown{QStringLiteral("first line above it"), QStringLiteral("Copy this line"),
                                QStringLiteral("Then the next one")};
        float f = 0;
        // From just above the first line's baseline to below the tops of
        // the third's capitals.
        const QList<QObject *> lines = recogniseRegion(
            fixture, linesFrame(QStringLiteral("DejaVu Sans"), 28, shown, 200, 40), QRectF(0, 196, 500, 69), &f);
        QCOMPARE(textsOfItems(lines), QStringList{shown.at(1)});
        // In pixels of the selection, whose origin is (0, 196) of the frame.
        const int y = lines[0]->property("y").toInt();
        QVERIFY2(y > 15 * f && y < 30 * f, qPrintable(QString::number(y)));
        QVERIFY(lines[0]->property("x").toInt() > 30 * f && lines[0]->property("x").toInt() < 50 * f);
    }

    // A region over a block of code in a monospaced font: each line comes
    // back with its indentation, one blank per cell, so the copied block is
    // the code that was shown; a page's prose, whose lines start at one
    // edge, gains no blank.
    void testRegionKeepsTheIndentationOfCode_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Python in a terminal")
            << "DejaVu Sans Mono"
            << QStringList{"def frame_index(path, rows):", "    if not path:", "        return None",
                           "    for row in rows:", "        yield row", "    return len(path)"};
        QTest::newRow("prose in a page")
            << "DejaVu Sans"
            << QStringList{"The timeline keeps every frame", "that changed, and the text", "of each one."};
    }

    void testRegionKeepsTheIndentationOfCode()
    {
        QFETCH(QString, family);
        QFETCH(QStringList, shown);
        Fixture fixture;
        float f = 0;
        const QList<QObject *> lines = recogniseRegion(fixture, linesFrame(family, 18, shown, 120, 28),
                                                       QRectF(20, 90, 600, 40 + 28 * shown.size()), &f);
        QCOMPARE(textsOfItems(lines), shown);
    }

    void testRefusedSelectionEmptiesResultWithoutOcr_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<float>("endx");
        QTest::addColumn<float>("endy");
        QTest::newRow("empty selection") << 1 << 10.f << 10.f;
        QTest::newRow("reversed selection") << 1 << 2.f << 2.f;
        QTest::newRow("unknown image type") << 4 << 100.f << 100.f;
        QTest::newRow("search image not held") << 2 << 100.f << 100.f;
    }

    void testRefusedSelectionEmptiesResultWithoutOcr()
    {
        QFETCH(int, type);
        QFETCH(float, endx);
        QFETCH(float, endy);
        Fixture fixture;
        fixture.store->addDay(searchDay, 3, searchText);
        fixture.build();
        fixture.info->showCurShowImageItem(0, 1, 1);
        QVERIFY(!fixture.reader->getCurShowImage().isNull());
        QVERIFY(waitUntilOcrReady(*fixture.reader));
        // A previous result is on show.
        visionstandin::appendScriptedResult(visionstandin::linesResult({"earlier"}));
        fixture.info->recognizingTextInImage(1, fixture.previewItem.curShowImageSource(), 0, 0, 100, 100,
                                             QStringLiteral("task-a"));
        QCOMPARE(fixture.info->getImageTextModel()->rowCount(), 1);

        const int accepted = visionstandin::acceptedSubmissions();
        QSignalSpy ready(fixture.info.get(), &VideoInfo::screenshotOCRTextDataReady);
        fixture.info->recognizingTextInImage(type, QStringLiteral("videoImageProvider/textsearch0g99"), 10, 10, endx,
                                             endy, QStringLiteral("task-b"));
        QCOMPARE(ready.count(), 1);
        QCOMPARE(fixture.info->getImageTextModel()->rowCount(), 0);
        QCOMPARE(visionstandin::acceptedSubmissions(), accepted);
    }

    void testClipboardHoldsSelectedLines_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        QTest::newRow("placeholders skipped")
            << QStringList{"a", "undefined", "", "b", "NaN"} << QStringLiteral("a\nb\n");
        QTest::newRow("nothing selected") << QStringList{} << QString();
        QTest::newRow("case matters") << QStringList{"Undefined", "nan"} << QStringLiteral("Undefined\nnan\n");
    }

    void testClipboardHoldsSelectedLines()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        Fixture fixture;
        fixture.build();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        fixture.info->setClipBoardText(entries);
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    // Deleting history.

    void testDeletionClearsResultsAndImages()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        fixture.info->showTextSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.text()->rowCount(), 36);
        fixture.info->clearSearchTask();
        fixture.info->continueShowImageSearchResult(QStringLiteral("beta"));
        QTRY_COMPARE(fixture.image()->rowCount(), 5);
        const QString textSource = sourcesOf(fixture.text()).first();
        const QString imageSource = sourcesOf(fixture.image()).first();
        fixture.info->pinSearchResultImage(2, textSource);
        fixture.info->showPreviewImageItem(0, 4, 1);
        fixture.info->showCurShowImageItem(0, 4, 2);
        QVERIFY(!fixture.served(QStringLiteral("videoImageProvider/previewImg1")).isNull());
        QVERIFY(!fixture.served(QStringLiteral("videoImageProvider/curShowImg2")).isNull());
        // A search still running when the history goes.
        fixture.info->showTextSearchResult(QStringLiteral("beta"));

        QSignalSpy dayModelChanged(fixture.info.get(), &VideoInfo::dayAppModelChanged);
        QVERIFY(fixture.info->clearUserData(TimeRange::All));
        fixture.settle();
        QVERIFY(dayModelChanged.count() >= 1);
        QCOMPARE(fixture.info->getDayAppModel()->rowCount(), 0);
        QCOMPARE(fixture.text()->rowCount(), 0);
        QCOMPARE(fixture.image()->rowCount(), 0);
        QVERIFY(fixture.served(textSource).isNull());
        QVERIFY(fixture.served(imageSource).isNull());
        QVERIFY(fixture.served(QStringLiteral("videoImageProvider/previewImg1")).isNull());
        QVERIFY(fixture.served(QStringLiteral("videoImageProvider/curShowImg2")).isNull());
        // A position that shows no frame repeats the last large image: none.
        QVERIFY(fixture.reader->getCurShowImageSource(0, -1, 3).imageSource.isEmpty());
        // Nothing is left to page in.
        fixture.info->continueShowTextSearchResult(QStringLiteral("beta"));
        fixture.settle();
        QCOMPARE(fixture.text()->rowCount(), 0);
    }

    void testFailedDeletionReloadsTimeline()
    {
        Fixture fixture;
        const int wide = QGuiApplication::primaryScreen()->geometry().width() / 8 + 1;
        fixture.store->addDay(searchDay.addDays(-4), 3, searchText);
        fixture.store->addDay(searchDay.addDays(-2), wide, searchText);
        fixture.store->addDay(searchDay, wide, searchText);
        fixture.build();
        fixture.info->showPreDayAppData();
        QAbstractListModel *days = fixture.info->getDayAppModel();
        QCOMPARE(days->rowCount(), 3);
        fixture.store->deleteResult = false;
        QVERIFY(!fixture.info->clearUserData(TimeRange::All));
        // Rows and the reader's days are loaded again, in step.
        QCOMPARE(days->rowCount(), 2);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.addDays(-2).toString(Qt::ISODate)), 0);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.toString(Qt::ISODate)), 1);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.addDays(-4).toString(Qt::ISODate)), -1);
        fixture.info->showPreDayAppData();
        QCOMPARE(days->rowCount(), 3);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.addDays(-4).toString(Qt::ISODate)), 0);
    }

    void testUnknownDeletionRangeTouchesNothing_data()
    {
        QTest::addColumn<int>("range");
        QTest::newRow("above all") << 5;
        QTest::newRow("negative") << -1;
    }

    void testUnknownDeletionRangeTouchesNothing()
    {
        QFETCH(int, range);
        Fixture fixture;
        fixture.store->addDay(searchDay, 3, searchText);
        fixture.build();
        QSignalSpy dayModelChanged(fixture.info.get(), &VideoInfo::dayAppModelChanged);
        QVERIFY(!fixture.info->clearUserData(range));
        QCOMPARE(fixture.info->getDayAppModel()->rowCount(), 1);
        QCOMPARE(fixture.reader->getImageDateIndex(searchDay.toString(Qt::ISODate)), 0);
        QCOMPARE(dayModelChanged.count(), 0);
        QCOMPARE(fixture.store->getFirstAndLastDay().first(), searchDay.toString(Qt::ISODate));
    }

    // Desktop actions.

    void testClockDialogFollowsControlCenterVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("started");
        QTest::newRow("3.0.2") << "3.0.2" << "-t";
        QTest::newRow("3.0") << "3.0" << "-t";
        QTest::newRow("epoch") << "1:3.0.5-1" << "-t";
        QTest::newRow("2.5.1") << "2.5.1" << "-m Date";
        QTest::newRow("2.3.0") << "2.3.0" << "-m Date";
        QTest::newRow("13.0.1") << "13.0.1" << "-m Date";
        QTest::newRow("30.0") << "30.0" << "-m Date";
        QTest::newRow("3") << "3" << "-m Date";
        QTest::newRow("not installed") << "" << "-m Date";
    }

    void testClockDialogFollowsControlCenterVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, started);
        QVERIFY(useStandInPackageTools(QStringLiteral("vemo-control-center"), version));
        Fixture fixture;
        fixture.build();
        QSignalSpy called(fixture.info.get(), &VideoInfo::calledAdjustSystemTime);
        fixture.info->adjustSystemTime();
        QCOMPARE(called.count(), 1);
        QCOMPARE(ControlCenterStandInControl::waitForStarts(1), QStringList{started});
        QCOMPARE(DpkgStandInControl::recordedCalls(),
                 QStringList{QStringLiteral("dpkg-query -f='${Version}\\n' -W vemo-control-center")});
    }

    void testVersionIsQueriedOnceAndCached_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("version");
        QTest::newRow("installed") << "1.2.3-1" << "1.2.3-1";
        QTest::newRow("not installed") << "" << "";
    }

    void testVersionIsQueriedOnceAndCached()
    {
        QFETCH(QString, installed);
        QFETCH(QString, version);
        QVERIFY(useStandInPackageTools(QStringLiteral("tavex-ai-lumentrac"), installed));
        Fixture fixture;
        fixture.build();
        QCOMPARE(fixture.info->getLumentracVersion(), version);
        QCOMPARE(fixture.info->getLumentracVersion(), version);
        QCOMPARE(DpkgStandInControl::recordedCalls(), QStringList{QStringLiteral("dpkg -l tavex-ai-lumentrac")});
    }

    void testRealPackageToolsFindNeitherPackage()
    {
        // The real dpkg and dpkg-query: neither package is installed here.
        DpkgStandInControl::setPath({QStringLiteral(LUMENTRAC_STANDIN_BIN_DIR)});
        Fixture fixture;
        fixture.build();
        QCOMPARE(fixture.info->getLumentracVersion(), QString());
        fixture.info->adjustSystemTime();
        QCOMPARE(ControlCenterStandInControl::waitForStarts(1), QStringList{QStringLiteral("-m Date")});
        QVERIFY(DpkgStandInControl::recordedCalls().isEmpty());
    }

    void testSubsystemInstallPageOpensControlCenter()
    {
        Fixture fixture;
        fixture.build();
        fixture.info->openSubsystemInstallPage();
        QCOMPARE(ControlCenterStandInControl::waitForStarts(1), QStringList{QStringLiteral("-m aisubsystem")});
    }

    void testUserGuideRequestExpectsNoReply()
    {
        StandInProcess guide(UserGuideStandInControl::executable(), UserGuideStandInControl::busName());
        QVERIFY(guide.start());
        Fixture fixture;
        fixture.build();
        fixture.info->showGuide();
        fixture.info->showGuide();
        QTRY_COMPARE(UserGuideStandInControl::requests(),
                     (QStringList{QStringLiteral("tavex-ai-lumentrac"), QStringLiteral("tavex-ai-lumentrac")}));
        // Sent as a call whose reply nobody waits for.
        QCOMPARE(UserGuideStandInControl::repliesExpected(), 0);
    }

    void testUserGuideAbsentIsSilent()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        const QString guide = UserGuideStandInControl::busName();
        // A guide of an earlier test may still be leaving the bus.
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(guide));
        Fixture fixture;
        fixture.build();
        MessageRecorder messages;
        // A wait for the answer in an event loop, as a call from the GUI
        // thread makes it, would run this before the call returns.
        bool eventsRan = false;
        QTimer::singleShot(0, fixture.info.get(), [&] { eventsRan = true; });
        fixture.info->showGuide();
        QVERIFY2(!eventsRan, "the request waited for an answer");
        // The bus answers in order: after this round trip, whatever it said
        // to the request has arrived and is delivered below.
        QVERIFY(!bus.interface()->isServiceRegistered(guide));
        QTRY_VERIFY(eventsRan);
        QVERIFY2(messages.warnings().isEmpty(), qPrintable(messages.warnings().join(QLatin1Char('\n'))));
    }

    void testThemeAndSettings()
    {
        Fixture fixture;
        fixture.build();
        QSignalSpy themeChanged(fixture.info.get(), &VideoInfo::themeChanged);
        QCOMPARE(fixture.info->getThemeType(), 2);
        QGSettings style("org.vemo.style");
        style.set(QStringLiteral("styleName"), QStringLiteral("vemo-dark"));
        QTRY_COMPARE(themeChanged.count(), 1);
        QCOMPARE(fixture.info->getThemeType(), 1);

        fixture.info->setMaxOccupiedSpace(15);
        QCOMPARE(fixture.info->getMaxOccupiedSpace(), 15);
        fixture.info->setMaxOccupiedSpace(-3);
        QCOMPARE(fixture.info->getMaxOccupiedSpace(), 15);
        fixture.config.setEnabled(false);
        QVERIFY(fixture.info->startBtnVisible());
        QSignalSpy started(fixture.info.get(), &VideoInfo::startMemoryScreen);
        fixture.info->startMemory();
        QCOMPARE(started.count(), 1);
        QVERIFY(fixture.config.getRecordingMemory());
        QVERIFY(!fixture.info->startBtnVisible());
    }

    void testThemeFollowsTheStyleSchema_data()
    {
        QTest::addColumn<QString>("schemas"); // "stand-in", "without key" or "none"
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("theme");
        QTest::addColumn<bool>("warned");
        QTest::newRow("dark style") << "stand-in" << "vemo-dark" << 1 << false;
        QTest::newRow("light style") << "stand-in" << "vemo-light" << 2 << false;
        QTest::newRow("an older schema without the key") << "without key" << "vemo-dark" << 2 << false;
        QTest::newRow("no schema at all") << "none" << "vemo-dark" << 2 << true;
    }

    void testThemeFollowsTheStyleSchema()
    {
        QFETCH(QString, schemas);
        QFETCH(QString, style);
        QFETCH(int, theme);
        QFETCH(bool, warned);

        QTemporaryDir schemaDir;
        QVERIFY(schemaDir.isValid());
        QString schemaPath = QStringLiteral(LUMENTRAC_SCHEMA_DIR);
        if (schemas == QLatin1String("without key")) {
            // The program's own schemas, and a style schema of the same id
            // whose only key has another name.
            for (const QString &name : QDir(schemaPath).entryList({QStringLiteral("*.gschema.xml")})) {
                if (name != QLatin1String("org.vemo.style.gschema.xml"))
                    QVERIFY(QFile::copy(schemaPath + QLatin1Char('/') + name, schemaDir.filePath(name)));
            }
            QFile schema(schemaDir.filePath(QStringLiteral("org.vemo.style.gschema.xml")));
            QVERIFY(schema.open(QIODevice::WriteOnly));
            schema.write("<schemalist><schema id=\"org.vemo.style\" path=\"/org/vemo/style/\">"
                         "<key name=\"icon-theme-name\" type=\"s\"><default>'vemo'</default></key>"
                         "</schema></schemalist>");
            schema.close();
            QCOMPARE(QProcess::execute(QStringLiteral("glib-compile-schemas"), {schemaDir.path()}), 0);
            schemaPath = schemaDir.path();
        } else if (schemas == QLatin1String("none")) {
            schemaPath = schemaDir.path();
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(themeChildVariable), style);
        env.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemaPath);
        if (schemas == QLatin1String("none"))
            env.insert(QStringLiteral("XDG_DATA_DIRS"), schemaDir.path());
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForFinished(60000));
        const QByteArray errors = child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, errors.constData());
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("theme %1").arg(theme));
        QCOMPARE(errors.contains("Failed to find schema org.vemo.style"), warned);
    }

    // The QML side: every property, invokable and signal by its name.

    void testQmlReachesEveryMember()
    {
        Fixture fixture;
        fixture.buildWithSearchDay();
        QQmlEngine engine;
        // The engine owns the provider that VideoInfo asks, as in the program.
        engine.addImageProvider(QStringLiteral("videoImageProvider"), fixture.provider.release());
        engine.rootContext()->setContextProperty(QStringLiteral("VideoInfo"), fixture.info.get());
        engine.rootContext()->setContextProperty(QStringLiteral("VideoPreviewItem"), &fixture.previewItem);
        QQmlComponent component(&engine,
                                QUrl::fromLocalFile(QStringLiteral(LUMENTRAC_SOURCE_DIR "/tests/timeline/videoinfo_members.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QVERIFY(component.errors().isEmpty());
        QCOMPARE(root->property("dayRows").toInt(), 1);
        QVERIFY(QMetaObject::invokeMethod(root.get(), "run"));
        fixture.settle();

        const QVariantMap calls = root->property("calls").toMap();
        QCOMPARE(calls.value("previewStatus").toInt(), 1); // Image.Ready
        QCOMPARE(calls.value("previewEmpty").toBool(), false);
        QCOMPARE(calls.value("curShow").toString(), QStringLiteral("videoImageProvider/curShowImg3"));
        QCOMPARE(calls.value("clearUnknownRange").toBool(), false);
        QCOMPARE(calls.value("startBtnVisible").toBool(), false);
        QCOMPARE(calls.value("maxOccupiedSpace").toInt(), 10);
        QCOMPARE(calls.value("version").toString(), QString());
        QCOMPARE(calls.value("theme").toInt(), 2);
        QCOMPARE(calls.value("subsystem").toBool(), bool(is_ai_subsystem_inited()));
        QCOMPARE(calls.value("imageTextModelRows").toInt(), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));
        const QStringList seen = root->property("signalsSeen").toStringList();
        for (const char *name : {"startMemoryScreen", "screenshotOCRTextDataReady", "deleteHistoryAndReMemory",
                                 "calledAdjustSystemTime"})
            QVERIFY2(seen.contains(QLatin1String(name)), name);
        QCOMPARE(ControlCenterStandInControl::waitForStarts(2),
                 (QStringList{QStringLiteral("-m Date"), QStringLiteral("-m aisubsystem")}));
        // The last search was given up: its models stay empty.
        QCOMPARE(root->property("textRows").toInt(), 0);
        QCOMPARE(root->property("imageRows").toInt(), 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(themeChildVariable.constData()))
        return runThemeChild(argc, argv);
    QGuiApplication app(argc, argv);
    TestVideoInfo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_videoinfo.moc"
