#include <QCoreApplication>

#include <gtest/gtest.h>

// The board's device jobs deliver through the event loop; it links no
// widgets, so a core application is all it needs.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
