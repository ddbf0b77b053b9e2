#ifndef VLMDIAGRAMSETTINGS_H
#define VLMDIAGRAMSETTINGS_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QString>

class VlmLayerTreeLayer;
class VlmLayerTreeModelLegendNode;

/**
 * How one diagram looks: its categories (an attribute expression, a colour and a label each),
 * size and units, pen and background, font, orientation, bar width, opacity, rotation and the
 * scales at which it shows.
 */
class VELM_CORE_EXPORT VlmDiagramSettings
{
  public:
    enum LabelPlacementMethod
    {
      Height = 0,
      XHeight = 1,
    };

    enum DiagramOrientation
    {
      Up = 0,
      Down = 1,
      Left = 2,
      Right = 3,
    };

    VlmDiagramSettings() = default;

    bool enabled = true;
    QFont font;
    QList<QColor> categoryColors;
    QList<QString> categoryAttributes;
    QList<QString> categoryLabels;
    QSizeF size; //!< an invalid size (-1, -1) until set
    VlmUnitTypes::RenderUnit sizeType = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale sizeScale;
    VlmUnitTypes::RenderUnit lineSizeUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale lineSizeScale;
    QColor backgroundColor;
    QColor penColor;
    double penWidth = 0.0;
    LabelPlacementMethod labelPlacementMethod = Height;
    DiagramOrientation diagramOrientation = Up;
    double barWidth = 5.0;
    double opacity = 1.0;
    bool scaleByArea = true;
    double rotationOffset = 270.0;
    bool scaleBasedVisibility = false;
    double maximumScale = 0.0;
    double minimumScale = 0.0;
    double minimumSize = 0.0;

    //! Reads the settings from a "DiagramCategory" element.
    void readXml( const QDomElement &elem );
    //! Writes the settings as a "DiagramCategory" child of \a rendererElem.
    void writeXml( QDomElement &rendererElem, QDomDocument &doc ) const;
    //! New legend nodes, one a category; the caller deletes them.
    QList<VlmLayerTreeModelLegendNode *> legendItems( VlmLayerTreeLayer *nodeLayer ) const;
};

//! Additional diagram settings for interpolated size rendering.
class VELM_CORE_EXPORT VlmDiagramInterpolationSettings
{
  public:
    QSizeF lowerSize;
    QSizeF upperSize;
    double lowerValue = 0.0;
    double upperValue = 0.0;
    QString classificationField;
    QString classificationAttributeExpression;
    bool classificationAttributeIsExpression = false;
};

#endif
