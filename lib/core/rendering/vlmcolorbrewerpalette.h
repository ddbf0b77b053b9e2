#ifndef VLMCOLORBREWERPALETTE_H
#define VLMCOLORBREWERPALETTE_H

#include "velm_core.h"

#include <QColor>
#include <QList>
#include <QStringList>

//! The table of ColorBrewer schemes, each in several variants (numbers of colours).
class VELM_CORE_EXPORT VlmColorBrewerPalette
{
  public:
    //! Scheme names, in the table's order.
    static QStringList listSchemes();
    //! The numbers of colours a scheme comes in.
    static QList<int> listSchemeVariants( const QString &schemeName );
    //! The colours of one variant of a scheme; empty when the table has no such variant.
    static QList<QColor> listSchemeColors( const QString &schemeName, int colors );

    //! The text the table is read from: lines of "Name-count-#rrggbb #rrggbb ...".
    static const char *BREWER_STRING;
};

#endif // VLMCOLORBREWERPALETTE_H
