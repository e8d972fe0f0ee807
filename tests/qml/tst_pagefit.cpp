// The window's pages and dialogs on common screens: texts keep the style's
// size while boxes follow the window, so at every screen each page and
// dialog is shown, saved as a screenshot, and checked that no two of its
// texts, images, buttons or fields overlap and that every text stays whole
// inside its window, its buttons and panels.
//
// At pixel ratio 1 the screens are 1280x720, 1366x768 and 1920x1080; run
// with a scale factor, the test takes the one screen it runs on.
#include "qmlstandins.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QScreen>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Application names come from desktop files and may be of any length:
// their boxes elide them on purpose.
const QStringList ELIDED_BY_DESIGN = {QStringLiteral("tavex-ai-lumentrac_Text_appName")};

struct Piece
{
    QQuickItem *item;
    QRectF rect;
};

QString describe(const QQuickItem *item)
{
    const QString text = item->property("text").toString();
    return QStringLiteral("%1 \"%2\"").arg(
        item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName(),
        text.left(40));
}

QString describe(const QRectF &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText");
}

bool isButton(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton");
}

// What the user sees as one thing: a text, an input, an image, an icon, a
// button (with what it draws) or a combo box.
bool isPiece(const QQuickItem *item)
{
    return isText(item) || isButton(item) || item->inherits("QQuickTextInput") || item->inherits("QQuickImageBase")
           || item->inherits("QoIcon") || QByteArray(item->metaObject()->className()).startsWith("ComboBox");
}

// Where an item draws, in the coordinates of `root`: a text draws its laid
// out lines, which may reach past its box.
QRectF drawnRect(QQuickItem *item, QQuickItem *root)
{
    return item->mapRectToItem(root, isText(item) ? item->boundingRect() : QRectF(0, 0, item->width(), item->height()));
}

bool shown(const QQuickItem *item)
{
    return item->isVisible() && item->opacity() > 0.01 && item->width() > 0 && item->height() > 0;
}

bool contains(const QRectF &outer, const QRectF &inner, Qt::Orientations axes = Qt::Horizontal | Qt::Vertical)
{
    constexpr qreal slack = 1.0;
    const bool across = inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack;
    const bool down = inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack;
    return (!(axes & Qt::Horizontal) || across) && (!(axes & Qt::Vertical) || down);
}

QRectF itemRect(QQuickItem *item, QQuickItem *root)
{
    return item->mapRectToItem(root, QRectF(0, 0, item->width(), item->height()));
}

// The axes along which a box keeps its content in view: a flickable that
// scrolls one way shows part of its content that way on purpose.
Qt::Orientations fixedAxes(QQuickItem *box)
{
    Qt::Orientations axes = Qt::Horizontal | Qt::Vertical;
    if (box->inherits("QQuickFlickable")) {
        if (box->property("contentWidth").toReal() > box->width() + 1)
            axes &= ~Qt::Orientations(Qt::Horizontal);
        if (box->property("contentHeight").toReal() > box->height() + 1)
            axes &= ~Qt::Orientations(Qt::Vertical);
    }
    return axes;
}

// The pieces in view: what a clipping box hides of them does not count,
// and what it hides whole is not there. A button's own texts are checked
// against the button, not as pieces of their own.
void collectPieces(QQuickItem *item, QQuickItem *root, QRectF clip, QVector<Piece> *pieces,
                   QVector<QQuickItem *> *texts)
{
    if (!shown(item))
        return;
    if (item->clip())
        clip = clip.intersected(itemRect(item, root));
    const QRectF drawn = drawnRect(item, root);
    if (isText(item) && drawn.intersects(clip))
        texts->append(item);
    QVector<Piece> inside;
    if (isPiece(item)) {
        const QRectF visible = drawn.intersected(clip);
        if (!visible.isEmpty())
            pieces->append({item, visible});
        if (!isButton(item))
            return;
    }
    QVector<Piece> *below = isPiece(item) ? &inside : pieces;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collectPieces(child, root, clip, below, texts);
}

// Every fault found in the part of the scene below `root`, whose visible
// area is `bounds`. `layered` names items drawn over others on purpose.
QStringList layoutFaults(QQuickItem *root, const QRectF &bounds, const QStringList &layered)
{
    QStringList faults;
    QVector<Piece> pieces;
    QVector<QQuickItem *> texts;
    collectPieces(root, root, bounds, &pieces, &texts);
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece &a = pieces.at(i);
        if (!contains(bounds, drawnRect(a.item, root)))
            faults << describe(a.item) + QStringLiteral(" leaves its window: ") + describe(drawnRect(a.item, root));
        if (layered.contains(a.item->objectName()))
            continue;
        for (int j = i + 1; j < pieces.size(); ++j) {
            const Piece &b = pieces.at(j);
            if (layered.contains(b.item->objectName()))
                continue;
            const QRectF overlap = a.rect.intersected(b.rect);
            if (overlap.width() > 1 && overlap.height() > 1)
                faults << describe(a.item) + QStringLiteral(" overlaps ") + describe(b.item) + QLatin1Char(' ')
                              + describe(overlap);
        }
    }

    for (QQuickItem *text : texts) {
        if (text->property("truncated").toBool() && !ELIDED_BY_DESIGN.contains(text->objectName()))
            faults << describe(text) + QStringLiteral(" is cut short");
        const QRectF drawn = drawnRect(text, root);
        // The boxes a text must stay in: buttons, panels and clipping
        // areas around it.
        for (QQuickItem *box = text->parentItem(); box && box != root; box = box->parentItem()) {
            if (!(isButton(box) || box->clip() || box->inherits("QQuickRectangle")))
                continue;
            if (!contains(itemRect(box, root), drawn, fixedAxes(box)))
                faults << describe(text) + QStringLiteral(" ") + describe(drawn) + QStringLiteral(" spills out of ")
                              + describe(box) + QLatin1Char(' ') + describe(itemRect(box, root));
        }
    }
    return faults;
}

struct ScreenCase
{
    QString tag;
    QSize windowSize;
};

// At ratio 1 the common screens; under a scale factor the screen the test
// runs on, whose logical size is the window's.
QVector<ScreenCase> screens()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    if (qFuzzyCompare(ratio, 1.0))
        return {{QStringLiteral("1280x720"), {1280, 720}},
                {QStringLiteral("1366x768"), {1366, 768}},
                {QStringLiteral("1920x1080"), {1920, 1080}}};
    const QSize logical = screen->size();
    const QSize physical = logical * ratio;
    return {{QStringLiteral("%1x%2@%3").arg(physical.width()).arg(physical.height()).arg(ratio), logical}};
}

void addDays(VideoInfoStandIn *videoInfo)
{
    const auto run = [](const char *name, const char *icon, int length) {
        return QVariantMap{{QStringLiteral("appName"), QString::fromLatin1(name)},
                           {QStringLiteral("appIcon"), QString::fromLatin1(icon)},
                           {QStringLiteral("timeLength"), length}};
    };
    videoInfo->addDay(QStringLiteral("2 days ago"),
                      {run("Editor", "accessories-text-editor", 400), run("Terminal", "utilities-terminal", 160)});
    videoInfo->addDay(QStringLiteral("today"), {run("Browser", "web-browser", 2400)});
}

} // namespace

class tst_PageFit : public QObject
{
    Q_OBJECT

private:
    struct Document
    {
        QmlStandIns standIns;
        QQmlEngine engine;
        std::unique_ptr<QQuickView> view;

        QQuickItem *root() const { return view->rootObject(); }
        QQuickItem *child(const QString &name) const { return root()->findChild<QQuickItem *>(name); }
    };

    // The window at one screen's size, with the timeline filled unless
    // the start screen is asked for.
    static std::unique_ptr<Document> openDocument(const QSize &size, bool startScreen)
    {
        auto document = std::make_unique<Document>();
        document->standIns.install(&document->engine);
        document->standIns.videoInfo.setProperty("startBtnVisibleAnswer", startScreen);
        if (!startScreen)
            addDays(&document->standIns.videoInfo);
        document->view = std::make_unique<QQuickView>(&document->engine, nullptr);
        document->view->setResizeMode(QQuickView::SizeRootObjectToView);
        document->view->resize(size);
        document->view->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
        if (!document->root())
            return nullptr;
        document->view->show();
        if (!QTest::qWaitForWindowExposed(document->view.get()))
            return nullptr;
        return document;
    }

    static void save(QQuickWindow *window, const QString &name)
    {
        const QString dir = QStringLiteral(LUMENTRAC_TEST_OUTPUT_DIR);
        QDir().mkpath(dir);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        // The whole scene, popups and overlay included, as it is drawn.
        const QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
        QVERIFY(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(10000));
        QVERIFY2(grab->image().save(file), qPrintable(file));
    }

    static QString fileName(const QString &screen, const QString &page)
    {
        return screen + QLatin1Char('-') + QString(page).replace(QLatin1Char(' '), QLatin1Char('-'));
    }

private Q_SLOTS:
    void testPagesFit_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QString>("page");
        for (const ScreenCase &screen : screens()) {
            for (const char *page : {"start screen", "timeline", "title-bar menu", "search results"})
                QTest::newRow(qPrintable(screen.tag + QLatin1Char(' ') + QLatin1String(page)))
                    << screen.windowSize << QString::fromLatin1(page);
        }
    }

    void testPagesFit()
    {
        QFETCH(QSize, windowSize);
        QFETCH(QString, page);
        const std::unique_ptr<Document> document = openDocument(windowSize, page == QLatin1String("start screen"));
        QVERIFY(document);
        QQuickItem *root = document->root();
        QCOMPARE(root->size(), QSizeF(windowSize));
        QQuickItem *checked = root;
        // The background and the large image lie under what is drawn on them.
        QStringList layered{QStringLiteral("background"), QStringLiteral("largeImage")};

        if (page == QLatin1String("start screen")) {
            QTRY_VERIFY(document->child(QStringLiteral("startScreen"))->isVisible());
        } else if (page == QLatin1String("timeline")) {
            QTRY_VERIFY_WITH_TIMEOUT(document->child(QStringLiteral("largeImage"))->isVisible(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(document->child(QStringLiteral("timeAxisKnob"))->isVisible(), 10000);
        } else if (page == QLatin1String("title-bar menu")) {
            QObject *menu = root->findChild<QObject *>(QStringLiteral("tavex-ai-lumentrac_Menu_context"));
            QVERIFY(menu);
            QMetaObject::invokeMethod(document->child(QStringLiteral("tavex-ai-lumentrac_Button_menu")), "clicked");
            QTRY_VERIFY(menu->property("opened").toBool());
            // The menu covers the page; its own entries must fit it.
            checked = menu->property("contentItem").value<QQuickItem *>()->parentItem();
            const QRectF menuRect = checked->mapRectToItem(root, QRectF(0, 0, checked->width(), checked->height()));
            QVERIFY2(contains(QRectF(QPointF(0, 0), root->size()), menuRect), qPrintable(describe(menuRect)));
        } else {
            QQuickItem *searchBox = document->child(QStringLiteral("tavex-ai-lumentrac_TextInput_searchBoxText"));
            while (searchBox && !searchBox->property("textInputState").isValid())
                searchBox = searchBox->parentItem();
            QVERIFY(searchBox);
            const auto card = [](int n) {
                return QVariantMap{{QStringLiteral("source"), QStringLiteral("videoImageProvider/textsearch%1one").arg(n)},
                                   {QStringLiteral("date"), QStringLiteral("today")},
                                   {QStringLiteral("time"), QStringLiteral("10:2%1:00").arg(n)},
                                   {QStringLiteral("icon"), QStringLiteral("web-browser")},
                                   {QStringLiteral("name"), QStringLiteral("Browser")},
                                   {QStringLiteral("day"), QStringLiteral("today")},
                                   {QStringLiteral("imageDateIndex"), 1},
                                   {QStringLiteral("frameLengthOfDay"), 300}};
            };
            document->standIns.videoInfo.addSearchResults(2, {card(1), card(2), card(3), card(4), card(5), card(6)});
            searchBox->setProperty("textInputState", QStringLiteral("edit"));
            QTRY_VERIFY(document->child(QStringLiteral("tavex-ai-lumentrac_GridView_searchResult"))->isVisible());
            // The result page lies over the overlay and the search box row.
            layered << QStringLiteral("searchBackground");
        }
        QVERIFY(QTest::qWaitForWindowExposed(document->view.get()));
        save(document->view.get(), fileName(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0), page));

        const QRectF bounds = checked == root ? QRectF(QPointF(0, 0), root->size())
                                              : QRectF(0, 0, checked->width(), checked->height());
        const QStringList faults = layoutFaults(checked, bounds, layered);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n  "))));
    }

    void testDialogsFit_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("flag");
        const QList<QPair<const char *, const char *>> dialogs = {
            {"settingsPage", "settingsPageVisible"},
            {"deleteAllDataWindow", "deleteAllDataPage"},
            {"aboutPage", "aboutPageVisible"},
            {"closeBtnPopUp", "closeBtnPopUpVisible"},
            {"timeChangeTip", "timeChangeTipVisible"},
            {"subsystemUnavailableWindow", "subsystemUnavailableWindowVisible"}};
        for (const ScreenCase &screen : screens()) {
            for (const auto &dialog : dialogs)
                QTest::newRow(qPrintable(screen.tag + QLatin1Char(' ') + QLatin1String(dialog.first)))
                    << screen.windowSize << QString::fromLatin1(dialog.first) << QString::fromLatin1(dialog.second);
        }
    }

    void testDialogsFit()
    {
        QFETCH(QSize, windowSize);
        QFETCH(QString, dialog);
        QFETCH(QString, flag);
        const std::unique_ptr<Document> document = openDocument(windowSize, false);
        QVERIFY(document);
        QObject *host = document->child(QStringLiteral("appInfoPage"));
        QVERIFY(host);
        auto *window = host->property(qPrintable(dialog)).value<QQuickWindow *>();
        QVERIFY(window);
        // The delete confirmation's flag lives on the host, the others on the root.
        QObject *flagOwner = host->property(qPrintable(flag)).isValid() ? host : document->root();
        flagOwner->setProperty(qPrintable(flag), true);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        save(window, fileName(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0), dialog));
        QVERIFY2(window->width() <= windowSize.width() && window->height() <= windowSize.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(window->width()).arg(window->height())));
        const QStringList faults
            = layoutFaults(window->contentItem(), QRectF(0, 0, window->width(), window->height()), {});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("\n  "))));
    }
};

QTEST_MAIN(tst_PageFit)

#include "tst_pagefit.moc"
