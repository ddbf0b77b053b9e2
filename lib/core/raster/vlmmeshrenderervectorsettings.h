#ifndef VLMMESHRENDERERVECTORSETTINGS_H
#define VLMMESHRENDERERVECTORSETTINGS_H

#include "velm_core.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>

/**
 * How a vector dataset group of a mesh is drawn: arrows of a colour and line width, their shaft
 * length scaled between a minimum and a maximum (MinMax), by a factor (Scaled) or fixed (Fixed),
 * optionally filtered by magnitude (-1: no filter) and placed on a user-defined grid.
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshRendererVectorSettings
{
  public:
    enum ArrowScalingMethod
    {
      MinMax = 0,
      Scaled = 1,
      Fixed = 2
    };

    double lineWidth() const { return mLineWidth; }
    void setLineWidth( double lineWidth ) { mLineWidth = lineWidth; }
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }
    double filterMin() const { return mFilterMin; }
    void setFilterMin( double filterMin ) { mFilterMin = filterMin; }
    double filterMax() const { return mFilterMax; }
    void setFilterMax( double filterMax ) { mFilterMax = filterMax; }
    bool isOnUserDefinedGrid() const { return mOnUserDefinedGrid; }
    void setOnUserDefinedGrid( bool enabled ) { mOnUserDefinedGrid = enabled; }
    int userGridCellWidth() const { return mUserGridCellWidth; }
    void setUserGridCellWidth( int width ) { mUserGridCellWidth = width; }
    int userGridCellHeight() const { return mUserGridCellHeight; }
    void setUserGridCellHeight( int height ) { mUserGridCellHeight = height; }
    ArrowScalingMethod shaftLengthMethod() const { return mShaftLengthMethod; }
    void setShaftLengthMethod( ArrowScalingMethod shaftLengthMethod ) { mShaftLengthMethod = shaftLengthMethod; }
    double minShaftLength() const { return mMinShaftLength; }
    void setMinShaftLength( double minShaftLength ) { mMinShaftLength = minShaftLength; }
    double maxShaftLength() const { return mMaxShaftLength; }
    void setMaxShaftLength( double maxShaftLength ) { mMaxShaftLength = maxShaftLength; }
    double scaleFactor() const { return mScaleFactor; }
    void setScaleFactor( double scaleFactor ) { mScaleFactor = scaleFactor; }
    double fixedShaftLength() const { return mFixedShaftLength; }
    void setFixedShaftLength( double fixedShaftLength ) { mFixedShaftLength = fixedShaftLength; }
    double arrowHeadWidthRatio() const { return mArrowHeadWidthRatio; }
    void setArrowHeadWidthRatio( double arrowHeadWidthRatio ) { mArrowHeadWidthRatio = arrowHeadWidthRatio; }
    double arrowHeadLengthRatio() const { return mArrowHeadLengthRatio; }
    void setArrowHeadLengthRatio( double arrowHeadLengthRatio ) { mArrowHeadLengthRatio = arrowHeadLengthRatio; }

    //! A new "vector-settings" element with the settings.
    QDomElement writeXml( QDomDocument &doc ) const;
    void readXml( const QDomElement &elem );

  private:
    QColor mColor = Qt::black;
    ArrowScalingMethod mShaftLengthMethod = MinMax;
    bool mOnUserDefinedGrid = false;
    int mUserGridCellWidth = 10;
    int mUserGridCellHeight = 10;
    double mLineWidth = 0.26;
    double mFilterMin = -1;
    double mFilterMax = -1;
    double mMinShaftLength = 0.8;
    double mMaxShaftLength = 10;
    double mScaleFactor = 10;
    double mFixedShaftLength = 20;
    double mArrowHeadWidthRatio = 0.15;
    double mArrowHeadLengthRatio = 0.4;
};

#endif // VLMMESHRENDERERVECTORSETTINGS_H
