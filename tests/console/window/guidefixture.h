#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>

#include "analysis/evaluation.h"
#include "analysis/stepfit.h"
#include "analysis/tuningtable.h"
#include "console/panels/labpanel.h"
#include "console/panels/plantpanel.h"
#include "console/window/mainform.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

// The student's guide played as it tells each exercise: the run fixture with the guide's moves.
namespace vasorel::test {

const TTuning Gentle{10, 5000, 200};

class GuideTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
    Activate();
  }
  void Activate() {
    form.activateWindow();
    QApplication::setActiveWindow(&form);
  }

  TLabPanel& Lab() { return *LabPanel(form); }

  // The guide's way to set a slider in one change: a click on the value under it, the number, Intro.
  void Type(TTrackBar* slider, QLabel* value, double amount) {
    Activate();
    QTest::mouseClick(value, Qt::LeftButton);
    auto* entry = Control<QLineEdit>(form, (slider->objectName() + QStringLiteral("Entry")).toLatin1().constData());
    ASSERT_TRUE(entry->isVisible()) << slider->objectName().toStdString();
    QTest::keyClicks(entry, QString::number(amount));
    QTest::keyClick(entry, Qt::Key_Return);
    ASSERT_DOUBLE_EQ(slider->Amount(), amount);
    StartPanel(form)->setFocus();
  }
  void Setpoint(double percent) { Type(SPTrack(form), SpVal2Label(form), percent); }
  void Outlet(double percent) { Type(DischargeTrack(form), DischargeLabel(form), percent); }
  void Inlet(double percent) { Type(ChargeTrack(form), ChargeLabel(form), percent); }
  void Noise(double amount) { Type(DisturbNoiseTrack(form), DisturbNoiseLabel(form), amount); }
  void ExtraInlet(double percent) { Type(DisturbChargeTrack(form), DisturbChargeLabel(form), percent); }
  // A switch's field typed and left with Intro.
  void Enter(QLineEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
    Activate();
  }
  void AntiWindup(int index) {
    AntiWindupCombo(form)->setCurrentIndex(index);
    emit AntiWindupCombo(form)->activated(index);
    Activate();
  }
  void Tick(QCheckBox* box) {
    box->click();
    Activate();
  }
  // The largest move of the output from one control step to the next over `seconds`.
  double LargestMove(double seconds) {
    double last = Output(), largest = 0;
    for (long i = 0; i < std::lround(seconds * 100); ++i) {
      Seconds(0.01);
      largest = std::max(largest, std::abs(Output() - last));
      last = Output();
    }
    return largest;
  }
  void Automatic(bool on) {
    AutoBt(form)->setChecked(on);
    form.AutoBtClick();
  }
  void Tune(const TTuning& tuning) {
    AutoKCheck(form)->setChecked(true);
    TuningPanel(form)->ShowTuning(tuning);
    TuningPanel(form)->SetTuningBtClick();
  }
  // "Auto" unticked, Ki and Kd typed as 0: a proportional controller.
  void TuneP(double kp) {
    AutoKCheck(form)->setChecked(false);
    KpValEdit(form)->setText(QString::number(kp));
    KiValEdit(form)->setText(QStringLiteral("0"));
    KdValEdit(form)->setText(QStringLiteral("0"));
    TuningPanel(form)->SetTuningBtClick();
  }
  void DeadTime(const char* seconds) {
    LabDelayEdit(Lab())->setText(QString::fromUtf8(seconds));
    Lab().LabDelayEditExit();
  }

  double Level() { return form.Loop().LastSnapshot().InVal; }
  double Output() { return form.Loop().LastSnapshot().OuVal; }
  const TEvent& Newest() { return form.EvaluationEvents().back(); }

  // The level's lowest and highest over `seconds`.
  std::pair<double, double> Swing(double seconds) {
    double low = 1e9, high = -1e9;
    for (long i = 0; i < std::lround(seconds * 100); ++i) {
      Seconds(0.01);
      low = std::min(low, Level());
      high = std::max(high, Level());
    }
    return {low, high};
  }

  // A relay test with swing d 10 and hysteresis h, waited to its end; the seconds it took.
  double Relay(const char* h) {
    LabRelayHEdit(Lab())->setText(QString::fromUtf8(h));
    LabRelayBt(Lab())->click();
    double waited = 0;
    while (LabRelayBt(Lab())->text() != QStringLiteral("&Relé") && waited < 120) {
      Seconds(0.04);
      waited += 0.04;
    }
    EXPECT_LT(waited, 120) << LabRelayStatus(Lab())->text().toStdString();
    return waited;
  }

  static void Print(const char* name, const TEvent& event) {
    const TEventFigures& f = event.Figures;
    std::cout << name << ": " << event.From << " -> " << event.To << " rise " << f.RiseTime.value_or(-1)
              << " s, overshoot " << f.Overshoot.value_or(-1) << " %, settling " << f.SettlingTime.value_or(-1)
              << " s, travel " << f.OutputTravel << " %, saturated " << f.SaturatedTime << " s, IAE " << f.Iae << "\n";
  }
};

}  // namespace vasorel::test
