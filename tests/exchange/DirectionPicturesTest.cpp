// The wizard's direction pictures that the build puts beside the programs: the arrow above each
// diagram points the way the data goes, to the table (no suffix) or to ACT! ("a").
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>

namespace {

// The arrow's height in each column of the band above the diagram (its colour only).
QList<int> arrowHeights(const QImage& picture) {
    const QColor arrow(30, 70, 170);
    QList<int> heights(picture.width(), 0);
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < 12; ++y)  // above the boxes, whose tops start at row 12
            if (QColor(picture.pixel(x, y)) == arrow)
                ++heights[x];
    return heights;
}

TEST(DirectionPictures, TheArrowPointsTheWayTheDataGoes) {
    const QString folder = QCoreApplication::applicationDirPath() + "/";
    for (const char* name : {"OneMany1", "OneMany2", "OneMany3", "OneMany1a", "OneMany2a", "OneMany3a"}) {
        SCOPED_TRACE(name);
        const QImage picture(folder + name + ".bmp");
        ASSERT_FALSE(picture.isNull());
        const bool toAct = QString::fromLatin1(name).endsWith('a');
        QList<int> heights = arrowHeights(picture);
        // Read from the tail to the tip: the tip is the end the data goes to.
        const auto first = std::find_if(heights.begin(), heights.end(), [](int h) { return h > 0; });
        const auto last = std::find_if(heights.rbegin(), heights.rend(), [](int h) { return h > 0; }).base();
        ASSERT_LT(first, last);
        QList<int> tailToTip(first, last);
        if (toAct)
            std::reverse(tailToTip.begin(), tailToTip.end());
        ASSERT_GT(tailToTip.size(), 20);
        const auto widest = std::max_element(tailToTip.begin(), tailToTip.end());
        EXPECT_GE(*widest, 9);                                   // a head, not only a bar
        EXPECT_GT(widest - tailToTip.begin(), tailToTip.size() * 3 / 4);  // near the tip's end
        EXPECT_EQ(tailToTip.last(), 1);                          // which narrows to a point
        EXPECT_TRUE(std::is_sorted(widest, tailToTip.end(), std::greater<int>()));
    }
}

}  // namespace
