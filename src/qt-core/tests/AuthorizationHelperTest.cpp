/*
 * Checks that the helper maps the system's authorization states to its own and that each request
 * made here is answered through one signal on the helper's thread. The simulation first gets a
 * state and the answer the user will give, then the request is made, and the test runs the event
 * loop until the signal has arrived. The answers collect in one list, so later steps count on the
 * earlier ones.
 */
#include "GuiTestSupport.h"
#include "UpdateTestSupport.h"

#include "appkit/Simulation.h"
#include "qt-core/Components/NVQTAuthorizationHelper.h"

#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Answer {
    NVQTAuthorizationHelper::Mode mode;
    bool granted;
    // The thread in which the slot ran, noted at the time of the call.
    QThread* thread;
};

TEST(AuthorizationHelper, AnswersArriveOnTheSingletonsThread) {
    QtCoreGuiTest::Application();
    NVQTAuthorizationHelper* helper = NVQTAuthorizationHelper::instance();
    std::vector<Answer> answers;
    // Passing the helper as context object makes the slot run in the helper's thread, even when
    // the signal is emitted from another one.
    QObject::connect(helper, &NVQTAuthorizationHelper::authorizationGranted, helper,
                     [&](NVQTAuthorizationHelper::Mode mode, bool granted) {
                         answers.push_back({mode, granted, QThread::currentThread()});
                     });
    AppKitSimulation::setAuthorizationStatus(AVMediaTypeAudio, AVAuthorizationStatusNotDetermined);
    AppKitSimulation::setAuthorizationStatus(AVMediaTypeVideo, AVAuthorizationStatusNotDetermined);
    EXPECT_EQ(helper->authorizationStatus(NVQTAuthorizationHelper::Microphone), NVQTAuthorizationHelper::NotDetermined);

    AppKitSimulation::setUserAnswer(AVMediaTypeAudio, true);
    helper->requestAuthorization(NVQTAuthorizationHelper::Microphone);
    ASSERT_TRUE(QtCoreUpdateTest::WaitFor([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0].mode, NVQTAuthorizationHelper::Microphone);
    EXPECT_TRUE(answers[0].granted);
    EXPECT_EQ(answers[0].thread, helper->thread());
    EXPECT_EQ(helper->authorizationStatus(NVQTAuthorizationHelper::Microphone), NVQTAuthorizationHelper::Authorized);

    AppKitSimulation::setUserAnswer(AVMediaTypeVideo, false);
    helper->requestAuthorization(NVQTAuthorizationHelper::Camera);
    ASSERT_TRUE(QtCoreUpdateTest::WaitFor([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[1].mode, NVQTAuthorizationHelper::Camera);
    EXPECT_FALSE(answers[1].granted);
    EXPECT_EQ(helper->authorizationStatus(NVQTAuthorizationHelper::Camera), NVQTAuthorizationHelper::Denied);
    // This count is for video alone; the microphone's prompt is counted separately.
    EXPECT_EQ(AppKitSimulation::authorizationPrompts(AVMediaTypeVideo), 1);
    // Any mode other than the microphone asks about video.
    EXPECT_EQ(helper->authorizationStatus(NVQTAuthorizationHelper::Mode(7)), NVQTAuthorizationHelper::Denied);

    AppKitSimulation::setAuthorizationStatus(AVMediaTypeAudio, AVAuthorizationStatusRestricted);
    EXPECT_EQ(helper->authorizationStatus(NVQTAuthorizationHelper::Microphone), NVQTAuthorizationHelper::Restricted);
    // Decided before: answered without a prompt, still through the signal.
    helper->requestAuthorization(NVQTAuthorizationHelper::Microphone);
    ASSERT_TRUE(QtCoreUpdateTest::WaitFor([&] { return answers.size() == 3; }));
    EXPECT_FALSE(answers[2].granted);
    // The count is still the 1 from the first microphone request, so the restricted state was
    // answered without asking the user again.
    EXPECT_EQ(AppKitSimulation::authorizationPrompts(AVMediaTypeAudio), 1);
}

}  // namespace
