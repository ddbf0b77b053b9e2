/*
 * Holds the settings for simplifying geometries when a layer is drawn; it stores them and does no
 * simplifying itself. The hints are bit flags, while the algorithm is a single choice. The setters
 * keep what they are given, without range checks.
 */
#ifndef VLMVECTORSIMPLIFYMETHOD_H
#define VLMVECTORSIMPLIFYMETHOD_H

#include "velm_core.h"

#include <QFlags>
#include <QObject>

//! How the geometries of a vector layer are simplified for drawing.
class VELM_CORE_EXPORT VlmVectorSimplifyMethod
{
    Q_GADGET

  public:
    enum SimplifyHint
    {
      NoSimplification = 0,
      GeometrySimplification = 1,
      AntialiasingSimplification = 2,
      // Both bits together, 1 | 2, so switching this hint off clears geometry and antialiasing
      // simplification alike.
      FullSimplification = 3,
    };
    Q_ENUM( SimplifyHint )
    Q_DECLARE_FLAGS( SimplifyHints, SimplifyHint )
    Q_FLAG( SimplifyHints )

    enum SimplifyAlgorithm
    {
      Distance = 0,
      SnapToGrid = 1,
      Visvalingam = 2,
    };
    Q_ENUM( SimplifyAlgorithm )

    /**
     * A default method: geometries simplified for drawing to a threshold of one pixel with the
     * distance algorithm (tolerance 1), local optimization, at every scale.
     */
    VlmVectorSimplifyMethod() = default;

    void setSimplifyHints( SimplifyHints simplifyHints ) { mSimplifyHints = simplifyHints; }
    SimplifyHints simplifyHints() const { return mSimplifyHints; }
    // Changes only the bits of the given hint. NoSimplification is 0 and has no bit, so passing it
    // here changes nothing; setSimplifyHints() with it clears all.
    void setSimplifyHint( SimplifyHint simplifyHint, bool enabled = true ) { mSimplifyHints.setFlag( simplifyHint, enabled ); }
    void setSimplifyAlgorithm( SimplifyAlgorithm simplifyAlgorithm ) { mSimplifyAlgorithm = simplifyAlgorithm; }
    SimplifyAlgorithm simplifyAlgorithm() const { return mSimplifyAlgorithm; }
    void setTolerance( double tolerance ) { mTolerance = tolerance; }
    double tolerance() const { return mTolerance; }
    void setThreshold( float threshold ) { mThreshold = threshold; }
    float threshold() const { return mThreshold; }
    void setForceLocalOptimization( bool localOptimization ) { mLocalOptimization = localOptimization; }
    bool forceLocalOptimization() const { return mLocalOptimization; }
    void setMaximumScale( float maximumScale ) { mMaximumScale = maximumScale; }
    float maximumScale() const { return mMaximumScale; }

  private:
    SimplifyHints mSimplifyHints = GeometrySimplification;
    SimplifyAlgorithm mSimplifyAlgorithm = Distance;
    double mTolerance = 1;
    float mThreshold = 1;
    bool mLocalOptimization = true;
    float mMaximumScale = 1;
};

// Lets two hints be joined with | into a SimplifyHints value; it has to stand outside the class,
// after the flags type is declared.
Q_DECLARE_OPERATORS_FOR_FLAGS( VlmVectorSimplifyMethod::SimplifyHints )

#endif // VLMVECTORSIMPLIFYMETHOD_H
