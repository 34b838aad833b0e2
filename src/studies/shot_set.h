#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "studies/current_fit.h"
#include "studies/current_trace.h"

namespace micropinch {

// Several shots fitted at once: parameters common to every shot (shared: the bank's L,
// a calibration's gain) and the others each shot's own (the fill pressure, the
// trigger's shift). One vector of residuals holds every shot's window points, each
// shot's divided by its own noise of one point, so that the sum of squares is a
// chi-square in which a noisy shot weighs no more than its noise says.
//
// The search, in three steps:
//  1. Each shot is fitted alone (FitCurrentTrace with all its free parameters its own,
//     no profile intervals and no numerical error), the shots side by side on the
//     threads. A shot's weight is the noise of one point of that fit: the known one
//     (FitOptions::pointNoise, --sigma or a baseline's scatter) or its residuals'.
//  2. One least-squares descent (LeastSquaresDescent) over the shared and every shot's
//     own parameters together, from the shared ones at the median of the shots' fitted
//     values and each shot's own at its values. No global phase: in 2 + 20 x 2
//     dimensions no sampling covers the box, and each shot's own fit has already looked
//     for every minimum of its own parameters. A shot's residuals depend on the shared
//     parameters and its own only, so a Jacobian column of a shot's own parameter needs
//     that one shot's model run: the residuals of the other shots at the point of the
//     Jacobian are kept (a small cache per shot) and reused.
//  3. The covariance of all parameters, (sum over shots of J_s^T J_s / u_s)^-1, J_s the
//     Jacobian of shot s's residuals by central differences (one-sided at a bound) as
//     the single fit takes it, u_s = noise_s^2 tau_s: the shot's noise of one point
//     (the known one, else its residuals' of the joint fit, sqrt(SSR_s / (m_s - p_s -
//     q / S)), p_s its own parameters, q the shared ones, S the shots) times its
//     residuals' autocorrelation time, so that correlated residuals count as fewer
//     points, shot by shot, as in the single fit.
// The result is the same bit for bit for any number of threads.
//
// Short-circuit shots (FitOptions::shortCircuit) are fitted so too, with the shorted
// bank's damped sine in place of the model's runs, and only with one another.
//
// A shot's bounds of a shared parameter: every shot's, from the lowest lower bound to the
// highest upper one (the shots' own fits lie within them; their median too).

struct ShotSetShot {
  std::string name;  // for messages: its trace's file; empty: "shot K", K from 1
  const CurrentTrace* trace = nullptr;
  // The shot's fit as if alone: its setup (with its own overrides), every free
  // parameter (the shared ones among them) with its bounds, window, noise, --pinch.
  // jobs, interrupted and progress are not used (ShotSetOptions has them).
  FitOptions options;
};

// Where a fit of shots stands, for a progress line.
struct ShotSetProgress {
  uint64_t modelRuns = 0;
  int shotsDone = 0, shots = 0;  // fitted alone
  bool joint = false;            // the joint descent is under way (or done)
};

struct ShotSetOptions {
  std::vector<ShotSetShot> shots;   // at least one
  std::vector<std::string> shared;  // names among every shot's free parameters, distinct
  int jobs = 1;                     // threads; changes nothing in the result
  // The most evaluations of the joint descent (each up to one model run per shot); 0:
  // 100 per parameter.
  int runsPerDescent = 0;
  // Polled from the calling thread only (about every 50 ms; an interruption that only
  // that thread sees, as Python's signals, is seen): true ends the fit (interrupted)
  // after the model runs under way.
  std::function<bool()> interrupted;
  // From the calling thread, about every 50 ms.
  std::function<void(const ShotSetProgress&)> progress;
};

struct ShotFit {
  // The shot fitted alone: the joint descent's start and the shot's weight.
  FitResult alone;
  // The shot in the joint fit: its parameters in the order of its FitOptions::free (the
  // shared ones with their joint values and sigmas), covariance (its parameters' block of
  // the joint one), the fitted setup, shift, gain and offset, RMS, stop, the window's
  // points and residuals, residual tests and error bars (noise and autocorrelation
  // time of its own residuals in the joint fit), the measured peak and dip (the
  // alone fit's); FitWarnings applies. modelRuns, descents and profiles are not set.
  FitResult joint;
  double weight = 0;         // A: the residuals' divisor in the joint sum of squares
  std::string weightSource;  // "--sigma", "baseline", ... or "residuals" (of the alone fit)
};

struct ShotSetResult {
  bool interrupted = false;  // nothing else is set
  std::string error;         // the options could not be used, or a shot's own fit failed
  std::vector<ShotFit> shots;
  // The shared parameters' joint values and sigmas (bounds the union of the shots').
  std::vector<FittedParameter> shared;
  // Every parameter of the joint fit: the shared ones first (in the order of
  // ShotSetOptions::shared), then each shot's own in the order of its free parameters.
  struct Parameter {
    std::string name;
    int shot = -1;  // -1: shared
    double value = 0;
    double uncertainty = 0;  // NaN: not determined
  };
  std::vector<Parameter> parameters;
  std::vector<double> covariance;   // N x N over `parameters`, NaN where not determined
  size_t points = 0;                // every shot's window points (and pinch rows)
  double chiSquare = 0;             // the joint sum of weighted squares at the end
  double startChiSquare = 0;        // at the descent's start
  double rms = 0;                   // A, of every shot's window points together
  uint64_t aloneRuns = 0;           // model runs of the shots' own fits
  uint64_t jointRuns = 0;           // of the joint descent
  uint64_t uncertaintyRuns = 0;     // of the Jacobian at the end
  uint64_t descentEvaluations = 0;  // the joint descent's evaluations of the residual vector
};

// Fits the shots together. An error of the options (no shot, a shared name that is not
// free in every shot or given twice, a shot's own fit that fails, which names the shot
// by its number from 1) is returned in ShotSetResult::error.
ShotSetResult FitShotSet(const ShotSetOptions& options);

// The median of the values (the mean of the two middle ones for an even count).
double Median(std::vector<double> values);

}  // namespace micropinch
