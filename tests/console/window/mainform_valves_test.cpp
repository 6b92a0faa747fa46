// The window «Válvulas y fallos» in the console: its key and menu entry, the valves' settings and
// the faults given to the loop as values, the alarm a failed transmitter raises on the console,
// the lock of a graded exercise with its hidden faults told only at the end, and the X-Y plot
// following the run.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <map>

#include "console/panels/valvespanel.h"
#include "console/views/valveplot.h"
#include "support/console/controls.h"
#include "support/console/runfixture.h"

namespace vasorel::test {
namespace {

class ValvesTest : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override {
    if (form.Loop().Running()) Stop();
    RunFixture::TearDown();
  }
  TValvesPanel& Panel() {
    auto* panel = form.findChild<TValvesPanel*>(QStringLiteral("ValvesPanel"));
    if (panel == nullptr || panel->isHidden()) {
      form.ValvesAction->trigger();
      panel = form.findChild<TValvesPanel*>(QStringLiteral("ValvesPanel"));
    }
    EXPECT_NE(panel, nullptr);
    return *panel;
  }
  QLineEdit* Field(const char* name) { return Control<QLineEdit>(Panel(), name); }
  void Type(const char* name, const QString& text) { Field(name)->setText(text); }
  void Apply() { Control<QAbstractButton>(Panel(), "ValvesApplyBt")->click(); }
  void Kind(TFaultKind kind) {
    auto* combo = Control<QComboBox>(Panel(), "FaultKindCombo");
    combo->setCurrentIndex(combo->findData(static_cast<int>(kind)));
  }
  void Activate(TFaultKind kind, const QString& value, const QString& seconds = QString()) {
    Kind(kind);
    Type("FaultValueEdit", value);
    Type("FaultDurationEdit", seconds);
    Control<QAbstractButton>(Panel(), "FaultActivateBt")->click();
  }
  QStringList Listed() {
    QStringList lines;
    auto* list = Control<QListWidget>(Panel(), "FaultList");
    for (int k = 0; k < list->count(); ++k) lines << list->item(k)->text();
    return lines;
  }
  void Remove(int row) {
    Control<QListWidget>(Panel(), "FaultList")->setCurrentRow(row);
    Control<QAbstractButton>(Panel(), "FaultRemoveBt")->click();
  }
  // Automatic on V1 against V2 at 50 %, the setpoint at 50 % and the level there.
  void StartHolding() {
    FillTank(form.Loop(), 50);
    Move(DischargeTrack(form), 100);
    Move(ChargeTrack(form), 100);
    Move(SPTrack(form), 100);
    AutoBt(form)->setChecked(true);
    form.AutoBtClick();
    Start();
  }
};

TEST_F(ValvesTest, OpensWithF11AndFromTheGraphsMenuWithItsOwnKeys) {
  QApplication::setActiveWindow(&form);
  QTest::keyClick(&form, Qt::Key_F11);
  auto* panel = form.findChild<TValvesPanel*>(QStringLiteral("ValvesPanel"));
  ASSERT_NE(panel, nullptr);
  ASSERT_FALSE(panel->isHidden());
  EXPECT_TRUE(panel->isWindow());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Válvulas y fallos - Vasorel - Tanque"));
  QApplication::setActiveWindow(panel);
  QTest::keyClick(panel, Qt::Key_F11);
  EXPECT_TRUE(panel->isHidden());
  ASSERT_TRUE(form.GraphMenu->actions().contains(form.ValvesAction));
  form.ValvesAction->trigger();
  ASSERT_FALSE(panel->isHidden());
  // The console's keys reach the others from here.
  QApplication::setActiveWindow(panel);
  QTest::keyClick(panel, Qt::Key_F2);
  EXPECT_FALSE(EvaluationPanel(form)->isHidden());

  // Every key of the console's actions is its own.
  std::map<QString, int> keys;
  for (const QAction* action : form.findChildren<QAction*>()) {
    if (!action->shortcut().isEmpty()) ++keys[action->shortcut().toString()];
  }
  for (const auto& [key, count] : keys) EXPECT_EQ(count, 1) << key.toStdString();
  // The window's Alt keys are its own, and each reaches its field.
  std::map<QChar, int> letters;
  for (const QWidget* child : panel->findChildren<QWidget*>()) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(child)) text = label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(child)) text = button->text();
    const qsizetype at = text.indexOf(u'&');
    if (at >= 0 && at + 1 < text.size()) ++letters[text[at + 1].toLower()];
  }
  EXPECT_GE(letters.size(), 8u);
  for (const auto& [letter, count] : letters) EXPECT_EQ(count, 1) << QString(letter).toStdString();
  QApplication::setActiveWindow(panel);
  const struct {
    Qt::Key Key;
    const char* Field;
  } fields[] = {{Qt::Key_T, "FaultKindCombo"},
                {Qt::Key_V, "FaultValueEdit"},
                {Qt::Key_U, "FaultDurationEdit"},
                {Qt::Key_M, "ValvePlotSpanCombo"}};
  Kind(TFaultKind::Bias);
  for (const auto& field : fields) {
    QTest::keyClick(panel, field.Key, Qt::AltModifier);
    EXPECT_EQ(panel->focusWidget(), Control<QWidget>(*panel, field.Field)) << field.Field;
  }
}

TEST_F(ValvesTest, AppliedValvesReachTheLoopAsValuesAndABadRowChangesNothing) {
  Type("ValveSEdit1", QStringLiteral("5,5"));  // either decimal mark
  Type("ValveJEdit1", QStringLiteral("1"));
  auto* characteristic = Control<QComboBox>(Panel(), "ValveCharacteristicCombo2");
  characteristic->setCurrentIndex(characteristic->findData(static_cast<int>(TCharacteristic::EqualPercentage)));
  Type("ValveRangeabilityEdit2", QStringLiteral("30"));
  Type("ValveBacklashEdit4", QStringLiteral("2"));
  Apply();
  EXPECT_EQ(form.Loop().ValveSettings(TValveId::V1), (TValveSettings{5.5, 1, 0, TCharacteristic::Linear, 50}));
  EXPECT_EQ(form.Loop().ValveSettings(TValveId::V2), (TValveSettings{0, 0, 0, TCharacteristic::EqualPercentage, 30}));
  EXPECT_EQ(form.Loop().ValveSettings(TValveId::V3), TValveSettings{});
  EXPECT_EQ(form.Loop().ValveSettings(TValveId::V4).Backlash, 2);
  EXPECT_EQ(Field("ValveSEdit1")->text(), QStringLiteral("5.5"));

  const struct {
    const char* Field;
    const char* Text;
    const char* Told;
  } bad[] = {{"ValveJEdit1", "7", "V1: "},
             {"ValveSEdit3", "abc", "S de V3: «abc» no es un número."},
             {"ValveRangeabilityEdit2", "", "Escriba un número en la rangeabilidad de V2."},
             {"ValveBacklashEdit2", "101", "V2: "}};
  for (const auto& b : bad) {
    SCOPED_TRACE(b.Field);
    const QString before = Field(b.Field)->text();
    Type(b.Field, QString::fromUtf8(b.Text));
    TErrorBoxRecorder errors;
    Apply();
    ASSERT_EQ(errors.Messages.size(), 1);
    EXPECT_TRUE(errors.Messages[0].startsWith(QString::fromUtf8(b.Told))) << errors.Messages[0].toStdString();
    EXPECT_EQ(form.Loop().ValveSettings(TValveId::V1), (TValveSettings{5.5, 1, 0, TCharacteristic::Linear, 50}));
    EXPECT_EQ(form.Loop().ValveSettings(TValveId::V2).Rangeability, 30);
    EXPECT_EQ(form.Loop().ValveSettings(TValveId::V3), TValveSettings{});
    Type(b.Field, before);
  }
}

TEST_F(ValvesTest, AFailedTransmitterRaisesTheAlarmOnTheConsoleUntilItsFaultIsRemoved) {
  StartHolding();
  Seconds(1);
  Activate(TFaultKind::Failure, QStringLiteral("0"));
  ASSERT_EQ(Listed().size(), 1);
  EXPECT_EQ(Listed()[0], QStringLiteral("Fallo del transmisor: 0 %, pedida: actúa desde el próximo paso"));
  Seconds(0.1);
  ASSERT_EQ(Listed().size(), 1);
  EXPECT_TRUE(Listed()[0].startsWith(QStringLiteral("Fallo del transmisor: 0 %, activa desde 1.0")))
      << Listed()[0].toStdString();
  // The level's readout, the trend's line and the P&ID say it.
  EXPECT_EQ(InValLabel(form)->text(), QStringLiteral("FALLO"));
  EXPECT_TRUE(InValLabel(form)->toolTip().startsWith(QStringLiteral("Fallo del transmisor")));
  auto* note = Control<QLabel>(form, "GraphNote");
  EXPECT_TRUE(note->text().startsWith(QStringLiteral("Fallo del transmisor (LT)"))) << note->text().toStdString();
  EXPECT_FALSE(note->isHidden());

  // A bias for 2 s beside it: both listed, the bias with its time left.
  Activate(TFaultKind::Bias, QStringLiteral("3"), QStringLiteral("2"));
  Seconds(0.5);
  ASSERT_EQ(Listed().size(), 2);
  EXPECT_TRUE(Listed()[1].contains(QStringLiteral("quedan 1.5 s"))) << Listed()[1].toStdString();
  Seconds(2);
  EXPECT_EQ(Listed().size(), 1);

  Remove(0);
  Seconds(0.1);
  EXPECT_TRUE(Listed().isEmpty());
  EXPECT_EQ(Control<QLabel>(Panel(), "FaultsNote")->text(), QStringLiteral("Ninguna falla a la vista."));
  EXPECT_NE(InValLabel(form)->text(), QStringLiteral("FALLO"));
  EXPECT_FALSE(note->text().contains(QStringLiteral("Fallo")));

  // A value the fault cannot take is told and nothing is asked.
  TErrorBoxRecorder errors;
  Activate(TFaultKind::Failure, QStringLiteral("200"));
  Activate(TFaultKind::Bias, QStringLiteral("x"));
  ASSERT_EQ(errors.Messages.size(), 2);
  EXPECT_EQ(errors.Messages[1], QStringLiteral("El valor de la falla: «x» no es un número."));
  Seconds(0.1);
  EXPECT_TRUE(Listed().isEmpty());
  // The list keeps the bias that ended until the next run; nothing acts.
  const TFaultsShown faults = form.Loop().LastSnapshot().Faults;
  for (std::size_t i = 0; i < faults.Count; ++i) EXPECT_FALSE(faults.Items[i].Active) << i;
}

// An exercise with a sticking V1 and a hidden bias: the window shows the valve as the exercise sets
// it, cannot change it nor the faults, and names the hidden fault once the run has ended.
TEST_F(ValvesTest, AGradedExerciseLocksTheWindowAndRevealsItsHiddenFaultAtTheEnd) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("oculta.ejercicio.toml"));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(R"(titulo = "Falla oculta"
duracion_s = 6
[planta.v1]
friccion_s = 5
friccion_j = 1
[inicio]
nivel = 50
consigna = 50
v1 = 50
v2 = 50
automatico = true
[[falla]]
t_s = 1
tipo = "sesgo"
valor = 2
oculta = true
[[falla]]
t_s = 2
tipo = "deriva"
valor = 1
duracion_s = 1
)");
  out.close();
  TValvesPanel& panel = Panel();
  ASSERT_TRUE(form.OpenExerciseFile(file));
  ExerciseStartBt(form)->click();
  ASSERT_TRUE(form.Loop().Running());
  Seconds(2.5);
  EXPECT_TRUE(panel.Locked());
  EXPECT_TRUE(Control<QLabel>(panel, "ValvesLockNote")->text().startsWith(QStringLiteral("Ejercicio en curso")));
  for (const char* name : {"ValveSEdit1", "ValvesApplyBt", "FaultActivateBt", "FaultRemoveBt", "FaultKindCombo"}) {
    EXPECT_FALSE(Control<QWidget>(panel, name)->isEnabled()) << name;
  }
  EXPECT_EQ(Field("ValveSEdit1")->text(), QStringLiteral("5"));
  // Only the drift shows; a click that gets through changes nothing.
  ASSERT_EQ(Listed().size(), 1);
  EXPECT_TRUE(Listed()[0].startsWith(QStringLiteral("Deriva del transmisor"))) << Listed()[0].toStdString();
  Type("ValveSEdit1", QStringLiteral("0"));
  panel.ApplyClick();
  panel.ActivateClick();
  Seconds(0.1);
  EXPECT_EQ(form.Loop().ValveSettings(TValveId::V1).StictionS, 5);
  EXPECT_EQ(form.Loop().LastSnapshot().Faults.Count, 2);

  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_FALSE(panel.Locked());
  EXPECT_TRUE(Control<QWidget>(panel, "ValvesApplyBt")->isEnabled());
  const QStringList told = Listed();
  ASSERT_EQ(told.size(), 2);
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("Sesgo del transmisor: 2 puntos")));
  EXPECT_TRUE(told[0].endsWith(QStringLiteral("(oculta)")));
  EXPECT_TRUE(told[1].contains(QStringLiteral("de 2.0 s a 3.0 s"))) << told[1].toStdString();
  EXPECT_TRUE(Control<QLabel>(panel, "FaultsNote")->text().startsWith(QStringLiteral("Las fallas del ejercicio")));
}

TEST_F(ValvesTest, ThePlotAndItsReadoutFollowTheRunsRefreshes) {
  Type("ValveSEdit1", QStringLiteral("5"));
  Type("ValveJEdit1", QStringLiteral("1"));
  Apply();
  TValvesPanel& panel = Panel();
  auto* plot = Control<TValveXYPlot>(panel, "ValvePlot");
  auto* readout = Control<QLabel>(panel, "ValveReadout");
  EXPECT_TRUE(readout->text().startsWith(QStringLiteral("Sin muestras de V1")));
  StartHolding();
  Seconds(1);
  // One sample a refresh, the newest the last refresh's demand and stem.
  EXPECT_EQ(plot->Plot().Samples.Size(), 25u);
  const TStepSnapshot shot = form.Loop().LastSnapshot();
  const TValveSample newest = plot->Plot().Samples[plot->Plot().Samples.Size() - 1];
  EXPECT_EQ(newest.Output, shot.Tank.Demands[0]);
  EXPECT_EQ(newest.Stem, shot.Tank.Openings[0]);
  EXPECT_TRUE(plot->Plot().ChargeDriven);
  // The span chosen: 1 min is 1500 refreshes.
  auto* span = Control<QComboBox>(panel, "ValvePlotSpanCombo");
  span->setCurrentIndex(span->findData(1));
  EXPECT_EQ(plot->Count(), 1500u);
  Control<QCheckBox>(panel, "ValvePlotZoomCheck")->setChecked(false);
  EXPECT_FALSE(plot->Zoomed());
  // A minute of the cycle through the sticking inlet reads its stick-slip.
  Seconds(90);
  EXPECT_TRUE(readout->text().contains(QStringLiteral("S aparente"))) << readout->text().toStdString();
  // Hidden, the window costs the refreshes nothing; shown again, it catches up.
  QTest::keyClick(&panel, Qt::Key_F11);
  ASSERT_TRUE(panel.isHidden());
  const std::size_t hidden = plot->Plot().Samples.Size();
  Seconds(2);
  EXPECT_EQ(plot->Plot().Samples.Size(), hidden);
  form.ValvesAction->trigger();
  EXPECT_EQ(plot->Plot().Samples.Size(), hidden + 50);
  EXPECT_EQ(plot->Plot().NewestStep, form.Loop().LastSnapshot().Step / StepsPerRefresh * StepsPerRefresh);
}

}  // namespace
}  // namespace vasorel::test
