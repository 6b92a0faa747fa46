#pragma once

#include <QSize>

#include <functional>
#include <type_traits>
#include <utility>

#include "console/panels/toolwindow.h"
#include "console/views/refreshview.h"

namespace vasorel {

// A window beyond the console, built when first asked for: its widgets, fonts and caches wait
// until the student opens it or a handler needs it, so the console paints first.
class TToolSlot {
 public:
  virtual ~TToolSlot() = default;
  // Builds the window where it is not built yet.
  TToolWindow* Window() {
    if (FBuilt == nullptr) {
      FBuilt = FMake();
      if (FWhenBuilt) FWhenBuilt(*FBuilt);
    }
    return FBuilt;
  }
  // The window where it is built already; nullptr otherwise.
  TToolWindow* BuiltWindow() const { return FBuilt; }
  // The window's size when built, which the console's placement counts on before.
  QSize Size() const { return FBuilt ? FBuilt->size() : FSize; }
  // What the console does to each window it builds (it gives it the console's keys).
  void SetWhenBuilt(std::function<void(TToolWindow&)> whenBuilt) { FWhenBuilt = std::move(whenBuilt); }

 protected:
  std::function<TToolWindow*()> FMake;
  QSize FSize;

 private:
  TToolWindow* FBuilt = nullptr;
  std::function<void(TToolWindow&)> FWhenBuilt;
};

// A tool window of class T in its slot: `->` builds it; Built() answers it only where it was built
// already. Where T follows the run's refreshes, the slot hands them on once the window is built,
// so a window not built yet costs a refresh nothing.
template <class T>
class TLazyWindow final : public TToolSlot, public TRefreshView {
 public:
  // `size`: the window's size when built.
  void SetBuild(std::function<T*()> build, QSize size) {
    FSize = size;
    FMake = [this, build = std::move(build)]() -> TToolWindow* {
      FWindow = build();
      if constexpr (std::is_base_of_v<TRefreshView, T>) FView = FWindow;
      return FWindow;
    };
  }
  T* get() {
    Window();
    return FWindow;
  }
  T* operator->() { return get(); }
  T& operator*() { return *get(); }
  T* Built() const { return FWindow; }

  void RunStarted() override {
    if (FView) FView->RunStarted();
  }
  void RecordRefresh(const TStepSnapshot& snapshot) override {
    if (FView) FView->RecordRefresh(snapshot);
  }
  void ShowRefresh(const TStepSnapshot& snapshot, const TLoopReading& loop) override {
    if (FView) FView->ShowRefresh(snapshot, loop);
  }
  void RunStopped() override {
    if (FView) FView->RunStopped();
  }

 private:
  T* FWindow = nullptr;
  TRefreshView* FView = nullptr;
};

}  // namespace vasorel
