#include "plots/plot_series.h"

namespace micropinch {

void AllocatePlotSeries(PlotSeries& s) {
  for (std::vector<double>* a :
       {&s.time, &s.Radius, &s.Te, &s.Ne, &s.Ni, &s.Cur, &s.Qcoul, &s.Qan, &s.Qmag, &s.Qoutf,
        &s.Qrad, &s.nedtInterval, &s.Ca, &s.beta, &s.tau, &s.timedif, &s.Qloss, &s.Qin, &s.nedt}) {
    a->assign(kPlotSeriesCapacity + 1, 0.0);
  }
  s.sampleCount = 0;
}

bool RecordPlotSample(PlotSeries& s, const PinchState& st, const PinchParameters& p) {
  if (s.sampleCount >= kPlotSeriesCapacity) return false;
  int i = s.sampleCount + 1;
  // ALF * radius is the neck length h = ALF * r itself, not the model's neckLength,
  // which stops at the electrode distance: it turns powers per cm into neck powers.
  s.time[i] = st.time * 1e6;
  s.Radius[i] = st.radius;
  s.Te[i] = st.temperature;
  s.Ne[i] = st.electronDensity * 1e20;
  s.Ni[i] = st.linearIonDensity * 1e20;
  s.Cur[i] = st.current;
  s.Qcoul[i] = st.Qcoul * p.ALF * st.radius;
  s.Qan[i] = st.Qan * p.ALF * st.radius;
  s.Qmag[i] = st.Qmag * p.ALF * st.radius;
  s.Qoutf[i] = st.Qouf * p.ALF * st.radius;
  s.Qrad[i] = st.Qrad * p.ALF * st.radius;
  s.nedtInterval[i] = st.neTauInterval;
  s.Ca[i] = st.caRatio;
  s.beta[i] = st.beta;
  s.tau[i] = st.opticalDepth;
  s.sampleCount = static_cast<int16_t>(i);
  return true;
}

}  // namespace micropinch
