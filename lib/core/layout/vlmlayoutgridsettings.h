#ifndef VLMLAYOUTGRIDSETTINGS_H
#define VLMLAYOUTGRIDSETTINGS_H

#include "velm_core.h"
#include "vlmlayoutmeasurement.h"
#include "vlmlayoutpoint.h"
#include "vlmlayoutserializableobject.h"

#include <QPen>

class VlmLayout;

//! Settings relating to the appearance, spacing and offset of layout grids.
class VELM_CORE_EXPORT VlmLayoutGridSettings : public VlmLayoutSerializableObject
{
  public:
    enum Style
    {
      StyleLines,
      StyleDots,
      StyleCrosses,
    };

    //! The grid settings of \a layout: 10 mm spacing, no offset, grey dots.
    explicit VlmLayoutGridSettings( VlmLayout *layout );

    QString stringType() const override { return QStringLiteral( "LayoutGrid" ); }
    VlmLayout *layout() override;

    void setResolution( VlmLayoutMeasurement resolution );
    VlmLayoutMeasurement resolution() const { return mGridResolution; }

    void setOffset( const VlmLayoutPoint &offset );
    VlmLayoutPoint offset() const { return mGridOffset; }

    void setPen( const QPen &pen ) { mGridPen = pen; }
    QPen pen() const { return mGridPen; }

    void setStyle( Style style ) { mGridStyle = style; }
    Style style() const { return mGridStyle; }

    //! Loads the grid settings from the application's layout settings.
    void loadFromSettings();

    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &gridElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    VlmLayoutMeasurement mGridResolution;
    VlmLayoutPoint mGridOffset;
    QPen mGridPen;
    Style mGridStyle = StyleDots;
    VlmLayout *mLayout = nullptr;
};

#endif // VLMLAYOUTGRIDSETTINGS_H
