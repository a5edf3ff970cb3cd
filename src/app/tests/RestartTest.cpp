// The restart after a quit: confirmed, the program quits and starts a detached copy of itself
// with "-is_restarting"; refused, nothing happens; an ordinary quit starts nothing. The store
// helper's restart request after an install asks the same question.
#include "app/NVTSApplication.h"
#include "app-services/NVTSBazaarHelper.h"
#include "qt-core/Components/NVQTMessageBox.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

class RestartingApplication : public NVTSApplication {
public:
    using NVTSApplication::NVTSApplication;
    int RunQuitMessageBox() const override
    {
        ++asked;
        return answer;
    }

    int answer = 0;
    mutable int asked = 0;
    std::vector<QStringList> started;

protected:
    void StartRestartedCopy(const QStringList& arguments) override { started.push_back(arguments); }
};

class RestartAskingHelper : public NVTSBazaarHelper {
public:
    using NVTSBazaarHelper::NVTSBazaarHelper;
    using NVTSBazaarHelper::requestRestart;
};

TEST(Restart, AConfirmedQuitStartsTheProgramAgainAndNothingElseDoes)
{
    int argc = 1;
    char name[] = "app-restart-tests";
    char* argv[] = {name, nullptr};
    RestartingApplication application(argc, argv);

    application.answer = 0;  // "Cancel"
    EXPECT_FALSE(application.showQuitAlertAndRestart());
    EXPECT_EQ(application.asked, 1);
    EXPECT_TRUE(application.started.empty());
    EXPECT_FALSE(application.IsQuitting());

    // The store helper offers a restart after an install; it reaches this object through the
    // meta-object (its library cannot see the class) and passes the answer on.
    QTemporaryDir downloads;
    RestartAskingHelper helper(nullptr, downloads.path(), QString());
    EXPECT_FALSE(helper.requestRestart());
    EXPECT_EQ(application.asked, 2);
    EXPECT_TRUE(application.started.empty());

    application.answer = NVQTMessageBox::Accepted;
    EXPECT_TRUE(helper.requestRestart());
    EXPECT_EQ(application.asked, 3);
    ASSERT_EQ(application.started.size(), 1u);
    EXPECT_EQ(application.started[0], QStringList{QStringLiteral("-is_restarting")});
    EXPECT_TRUE(application.IsQuitting());

    // A plain quit afterwards does not restart again.
    application.onQuitApplication();
    EXPECT_EQ(application.started.size(), 1u);
}

}  // namespace
