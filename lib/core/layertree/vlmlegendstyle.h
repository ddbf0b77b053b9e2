#ifndef VLMLEGENDSTYLE_H
#define VLMLEGENDSTYLE_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QMap>
#include <QString>

/**
 * The style of one legend component (title, group, subgroup, symbol, symbol label): a font and
 * four margins in millimetres.
 */
class VELM_CORE_EXPORT VlmLegendStyle
{
  public:
    enum Style
    {
      Undefined = 0,
      Hidden = 1,
      Title = 2,
      Group = 3,
      Subgroup = 4,
      Symbol = 5,
      SymbolLabel = 6,
    };

    enum Side
    {
      Top = 0,
      Bottom = 1,
      Left = 2,
      Right = 3,
    };

    VlmLegendStyle();

    QFont font() const { return mFont; }
    void setFont( const QFont &font ) { mFont = font; }

    //! The margin of \a side; 0 when none was set.
    double margin( Side side ) { return mMarginMap.value( side ); }
    void setMargin( Side side, double margin ) { mMarginMap[side] = margin; }
    //! Sets all four margins.
    void setMargin( double margin );

    void writeXml( const QString &name, QDomElement &elem, QDomDocument &doc ) const;
    void readXml( const QDomElement &elem, const QDomDocument &doc );

    //! The component of \a styleName as project files write it; Undefined for an unknown name.
    static VlmLegendStyle::Style styleFromName( const QString &styleName );
    static QString styleName( VlmLegendStyle::Style s );
    //! The label of a component for user interfaces.
    static QString styleLabel( VlmLegendStyle::Style s );

  private:
    QFont mFont;
    QMap<Side, double> mMarginMap;
};

#endif // VLMLEGENDSTYLE_H
