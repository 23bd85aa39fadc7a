#include <QImage>
#include <QtTest>

// Every picture the program loads by resource path: it must decode and have the size its
// place on screen was drawn for (tree icons at the tree's 18 pixels, tool-bar icons at 58...).
class TestImages : public QObject
{
    Q_OBJECT
private slots:
    void imageLoadsAtItsSize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // A transparent background lets icons sit on menus, the tool bar and selections;
        // pictures that fill a frame or a window's background are opaque.
        QTest::addColumn<bool>("transparent");

        const QSize toolBar(58, 58);
        const QSize tree(18, 18);
        for (const char *name :
             {"add", "backup", "db2i", "del", "edit", "exit", "export", "from_itunes", "help",
              "i2i", "import", "new_ct", "open_db_folder", "print", "remove", "unmount"})
            QTest::newRow(name) << QStringLiteral(":res/%1.png").arg(QLatin1String(name)) << toolBar
                                << true;
        for (const char *name :
             {"group", "icon_database", "icon_databases", "icon_devices", "icon_iPhone"})
            QTest::newRow(name) << QStringLiteral(":res/%1.png").arg(QLatin1String(name)) << tree
                                << true;
        QTest::newRow("search") << ":/res/search.png" << QSize(16, 16) << true;
        QTest::newRow("drop-arrow") << ":res/drop-arrow.png" << QSize(10, 6) << true;
        QTest::newRow("empty_contact") << ":res/empty_contact.png" << QSize(128, 128) << false;
        QTest::newRow("main-bg") << ":res/main-bg.png" << QSize(1920, 120) << false;
        QTest::newRow("subwin-bg") << ":res/subwin-bg.png" << QSize(600, 60) << false;
        QTest::newRow("iphone_setting1") << ":res/iphone_setting1.jpg" << QSize(360, 200) << false;
        QTest::newRow("iphone_trust1") << ":res/iphone_trust1.jpg" << QSize(360, 200) << false;
        QTest::newRow("main_icon") << ":/main_icon" << QSize(256, 256) << true;
    }
    void imageLoadsAtItsSize()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QFETCH(bool, transparent);

        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
        const QRect frame = image.rect();
        bool clearCorner = false;
        for (const QPoint &corner :
             {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
            clearCorner = clearCorner || qAlpha(image.pixel(corner)) == 0;
        QCOMPARE(clearCorner, transparent);

        // A drawing the renderer could not draw would come out as one flat colour.
        const QRgb first = image.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixel(x, y) != first;
        QVERIFY2(drawn, qPrintable(path));
    }
};

QTEST_GUILESS_MAIN(TestImages)
#include "tst_images.moc"
