// The bridge sorts failures by type and guard, and raises them in MATLAB
// only when asked, after the failing scope is gone.
#include "CStringEx.h"
#include "ErrorBridge.h"
#include "Gateway.h"
#include "MexArgs.h"
#include "daq_error.h"
#include "mxhost.h"
#include "pictor_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace stimgate;

namespace {

// What a raised failure left behind: the abort that ended the call, if there was one, and the
// warnings issued during the raise.
struct Raised {
  std::optional<MexCallAborted> error;
  std::vector<MexWarning> warnings;
};

// Raises the bridge's pending failure as a MEX call would see it.
Raised raise_in_call(ErrorBridge& bridge) {
  Raised out;
  // Drops warnings left by earlier work, so that only those issued by the raise itself are
  // counted.
  mexhost_take_warnings();
  // raise runs between call begin and call end, as it would inside a MEX call. A MexCallAborted
  // thrown from it is kept rather than passed on.
  mxhost_call_begin();
  try {
    bridge.raise();
  } catch (const MexCallAborted& e) {
    out.error = e;
  }
  mxhost_call_end(nullptr, 0);
  out.warnings = mexhost_take_warnings();
  return out;
}

template <class Work>
Raised bridged(Guard guard, Work work) {
  // run catches and stores the failure. raise_in_call reports it only after run has returned and
  // the work's scope is gone.
  ErrorBridge bridge;
  bridge.run(guard, work);
  return raise_in_call(bridge);
}

TEST(ErrorBridge, DaqWarningIsAWarningOnlyUnderTheAcquisitionGuard) {
  auto work = [] { throw daq_warning("Only %d samples were available.", 3); };
  // Under the acquisition guard, the formatted message (with 3 put in for %d) comes out as a
  // warning and the call goes on. The other two guards turn the same exception into an error
  // through MATLAB's error function.
  Raised acq = bridged(Guard::Acquisition, work);
  EXPECT_FALSE(acq.error);
  ASSERT_EQ(acq.warnings.size(), 1u);
  EXPECT_EQ(acq.warnings[0].message, "Only 3 samples were available.");

  for (Guard guard : {Guard::Plain, Guard::Stimulus}) {
    Raised other = bridged(guard, work);
    ASSERT_TRUE(other.error);
    EXPECT_EQ(other.error->kind, MexCallAborted::ErrorFunction);
    EXPECT_EQ(other.error->message, "Only 3 samples were available.");
    EXPECT_TRUE(other.warnings.empty());
  }
}

// Index 11 (the miscellaneous stimulus settings) reports a pictor_warning
// as a MATLAB warning and carries on; every other index, and a pictor_error
// anywhere, ends the call with an error.
TEST(ErrorBridge, PictorWarningIsAWarningOnlyAtIndexEleven) {
  auto warning = [] { throw pictor_warning("The threshold %d is below the visible lines.", 12); };
  for (int index : {11, 0, 9, 12, 20, 29, 40, 43}) {
    // Each index is bridged with the guard that the module's function table gives it, so this
    // checks the table as well as the bridge.
    Raised r = bridged(function_table()[size_t(index)].guard, warning);
    if (index == 11) {
      EXPECT_FALSE(r.error);
      ASSERT_EQ(r.warnings.size(), 1u);
      EXPECT_EQ(r.warnings[0].message, "The threshold 12 is below the visible lines.");
    } else {
      ASSERT_TRUE(r.error) << index;
      EXPECT_EQ(r.error->kind, MexCallAborted::ErrorFunction);
      EXPECT_EQ(r.error->message, "The threshold 12 is below the visible lines.");
      EXPECT_TRUE(r.warnings.empty());
    }
  }
  Raised error = bridged(function_table()[11].guard, [] { throw pictor_error("Invalid screen."); });
  ASSERT_TRUE(error.error);
  EXPECT_EQ(error.error->message, "Invalid screen.");
}

TEST(ErrorBridge, ExceptionsThrownInsideAcqcoreBecomeMatlabErrors) {
  // Both are thrown by acqcore's own code and caught here, in another module.
  Raised mid = bridged(Guard::Acquisition, [] { CStringEx("abc").Mid(9, 1); });
  ASSERT_TRUE(mid.error);
  EXPECT_EQ(mid.error->kind, MexCallAborted::ErrorFunction);
  EXPECT_EQ(mid.error->message, "invalid string position");

  // A byte string that w_str can't convert also throws, and its message arrives unchanged.
  Raised utf = bridged(Guard::Acquisition, [] { CStringEx bad(std::string("\xC3(")); bad.w_str(); });
  ASSERT_TRUE(utf.error);
  EXPECT_EQ(utf.error->message, "bad conversion");

  Raised daq = bridged(Guard::Acquisition, [] { throw daq_error("DaqISCAN::bind() failed with error: %d", 10048); });
  ASSERT_TRUE(daq.error);
  EXPECT_EQ(daq.error->message, "DaqISCAN::bind() failed with error: 10048");
}

TEST(ErrorBridge, InputErrorsGoThroughTheMexErrorFunction) {
  // ArgumentError ends through the MEX error function, not MATLAB's error, even under the
  // acquisition guard.
  Raised r = bridged(Guard::Acquisition, [] { throw ArgumentError("Invalid func type!!!"); });
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->kind, MexCallAborted::MexErrMsg);
  EXPECT_EQ(r.error->message, "Invalid func type!!!");
}

TEST(ErrorBridge, AnEmptyMessageStillEndsTheCall) {
  Raised r = bridged(Guard::Plain, [] { throw daq_error(std::string()); });
  ASSERT_TRUE(r.error) << "MATLAB's error() returns when its message is empty";
  // The bridge puts some nonempty text in place of the empty message, so the call still aborts.
  EXPECT_FALSE(r.error->message.empty());
}

TEST(ErrorBridge, SuccessRaisesNothingAndClearsAnEarlierFailure) {
  ErrorBridge bridge;
  bridge.run(Guard::Plain, [] { throw std::runtime_error("first"); });
  EXPECT_EQ(bridge.pending(), ErrorBridge::Kind::Error);
  // A later successful run clears the pending error, so nothing is raised for the first failure.
  bridge.run(Guard::Plain, [] {});
  EXPECT_EQ(bridge.pending(), ErrorBridge::Kind::None);
  Raised r = raise_in_call(bridge);
  EXPECT_FALSE(r.error);
  EXPECT_TRUE(r.warnings.empty());
}

}  // namespace
