#pragma once

#include <mutex>

#include "control/controlloop.h"
#include "control/stepmessage.h"
#include "control/steppart.h"
#include "fieldbus/demandwatch.h"
#include "fieldbus/modbusserver.h"
#include "fieldbus/registermap.h"

namespace vasorel {

// The snapshot's values as the input registers read them.
TModbusState ModbusStateOf(const TStepSnapshot& snapshot);

// «Control externo» as two parts of the control step. In the Control stage, while the loop is in
// that mode, the newest demand a client wrote to the server (a guarded copy: the step never waits
// on the network) passes the watchdog and becomes the driven valve's demand, written by the step's
// own actuator write like the PID's output; entering the mode, or changing the driven valve in it,
// arms the watch at the valve's present opening, so nothing moves until a newer write arrives. In
// the Publish stage every refresh's snapshot becomes the server's input registers. The server may
// be stopped: the watch then sees no writes, holds and goes to the safe position.
class TExternalControl {
 public:
  using TClock = TExternalDemandWatch::TClock;

  // Throws as TExternalDemandWatch does.
  explicit TExternalControl(TModbusServer& server, const TExternalWatchSettings& settings = {});
  TExternalControl(const TExternalControl&) = delete;
  TExternalControl& operator=(const TExternalControl&) = delete;

  // Both parts at their stages, or out of the loop. Timer stopped.
  void AddTo(TControlLoop& loop);
  void RemoveFrom(TControlLoop& loop);

  // The watch's times and safe opening, from the next step. Throws std::invalid_argument (Spanish
  // what()) and then changes nothing. UI thread.
  void SetWatchSettings(const TExternalWatchSettings& settings);
  // Any thread.
  TExternalWatchSettings WatchSettings() const;

 private:
  class TDemandPart final : public TStepPart {
   public:
    TDemandPart(TExternalControl& owner, const TExternalWatchSettings& settings) : FOwner(owner), FWatch(settings) {}
    void Step(TStepFrame& frame) override;

   private:
    TExternalControl& FOwner;
    TExternalDemandWatch FWatch;  // step only
    bool FArmedCharge = true;     // step only: the valve the watch was armed for
    double FLastDemand = 0;       // step only: for the trend lamps
  };
  class TPublishPart final : public TStepPart {
   public:
    explicit TPublishPart(TModbusServer& server) : FServer(server) {}
    void Step(TStepFrame& frame) override;

   private:
    TModbusServer& FServer;
  };

  TModbusServer& FServer;
  mutable std::mutex FLock;
  TExternalWatchSettings FSettings;  // lock
  TDemandPart FDemand;
  TPublishPart FPublish;
};

}  // namespace vasorel
