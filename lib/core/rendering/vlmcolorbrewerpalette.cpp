#include "vlmcolorbrewerpalette.h"

#include <QStringList>

// The ColorBrewer schemes: one line a variant, "Name-count-colour colour ...", colours as
// #rrggbb. The library reads the table from this text (BREWER_STRING may point elsewhere).
static const char DEFAULT_BREWER_TABLE[] =
  "Spectral-3-#fc8d59 #ffffbf #99d594\n"
  "Spectral-4-#d7191c #fdae61 #abdda4 #2b83ba\n"
  "Spectral-5-#d7191c #fdae61 #ffffbf #abdda4 #2b83ba\n"
  "Spectral-6-#d53e4f #fc8d59 #fee08b #e6f598 #99d594 #3288bd\n"
  "Spectral-7-#d53e4f #fc8d59 #fee08b #ffffbf #e6f598 #99d594 #3288bd\n"
  "Spectral-8-#d53e4f #f46d43 #fdae61 #fee08b #e6f598 #abdda4 #66c2a5 #3288bd\n"
  "Spectral-9-#d53e4f #f46d43 #fdae61 #fee08b #ffffbf #e6f598 #abdda4 #66c2a5 #3288bd\n"
  "Spectral-10-#9e0142 #d53e4f #f46d43 #fdae61 #fee08b #e6f598 #abdda4 #66c2a5 #3288bd #5e4fa2\n"
  "Spectral-11-#9e0142 #d53e4f #f46d43 #fdae61 #fee08b #ffffbf #e6f598 #abdda4 #66c2a5 #3288bd #5e4fa2\n"
  "RdYlGn-3-#fc8d59 #ffffbf #91cf60\n"
  "RdYlGn-4-#d7191c #fdae61 #a6d96a #1a9641\n"
  "RdYlGn-5-#d7191c #fdae61 #ffffbf #a6d96a #1a9641\n"
  "RdYlGn-6-#d73027 #fc8d59 #fee08b #d9ef8b #91cf60 #1a9850\n"
  "RdYlGn-7-#d73027 #fc8d59 #fee08b #ffffbf #d9ef8b #91cf60 #1a9850\n"
  "RdYlGn-8-#d73027 #f46d43 #fdae61 #fee08b #d9ef8b #a6d96a #66bd63 #1a9850\n"
  "RdYlGn-9-#d73027 #f46d43 #fdae61 #fee08b #ffffbf #d9ef8b #a6d96a #66bd63 #1a9850\n"
  "RdYlGn-10-#a50026 #d73027 #f46d43 #fdae61 #fee08b #d9ef8b #a6d96a #66bd63 #1a9850 #006837\n"
  "RdYlGn-11-#a50026 #d73027 #f46d43 #fdae61 #fee08b #ffffbf #d9ef8b #a6d96a #66bd63 #1a9850 #006837\n"
  "RdBu-3-#ef8a62 #f7f7f7 #67a9cf\n"
  "RdBu-4-#ca0020 #f4a582 #92c5de #0571b0\n"
  "RdBu-5-#ca0020 #f4a582 #f7f7f7 #92c5de #0571b0\n"
  "RdBu-6-#b2182b #ef8a62 #fddbc7 #d1e5f0 #67a9cf #2166ac\n"
  "RdBu-7-#b2182b #ef8a62 #fddbc7 #f7f7f7 #d1e5f0 #67a9cf #2166ac\n"
  "RdBu-8-#b2182b #d6604d #f4a582 #fddbc7 #d1e5f0 #92c5de #4393c3 #2166ac\n"
  "RdBu-9-#b2182b #d6604d #f4a582 #fddbc7 #f7f7f7 #d1e5f0 #92c5de #4393c3 #2166ac\n"
  "RdBu-10-#67001f #b2182b #d6604d #f4a582 #fddbc7 #d1e5f0 #92c5de #4393c3 #2166ac #053061\n"
  "RdBu-11-#67001f #b2182b #d6604d #f4a582 #fddbc7 #f7f7f7 #d1e5f0 #92c5de #4393c3 #2166ac #053061\n"
  "Blues-3-#deebf7 #9ecae1 #3182bd\n"
  "Blues-4-#eff3ff #bdd7e7 #6baed6 #2171b5\n"
  "Blues-5-#eff3ff #bdd7e7 #6baed6 #3182bd #08519c\n"
  "Blues-6-#eff3ff #c6dbef #9ecae1 #6baed6 #3182bd #08519c\n"
  "Blues-7-#eff3ff #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #084594\n"
  "Blues-8-#f7fbff #deebf7 #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #084594\n"
  "Blues-9-#f7fbff #deebf7 #c6dbef #9ecae1 #6baed6 #4292c6 #2171b5 #08519c #08306b\n"
  "Reds-3-#fee0d2 #fc9272 #de2d26\n"
  "Reds-4-#fee5d9 #fcae91 #fb6a4a #cb181d\n"
  "Reds-5-#fee5d9 #fcae91 #fb6a4a #de2d26 #a50f15\n"
  "Reds-6-#fee5d9 #fcbba1 #fc9272 #fb6a4a #de2d26 #a50f15\n"
  "Reds-7-#fee5d9 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #99000d\n"
  "Reds-8-#fff5f0 #fee0d2 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #99000d\n"
  "Reds-9-#fff5f0 #fee0d2 #fcbba1 #fc9272 #fb6a4a #ef3b2c #cb181d #a50f15 #67000d\n"
  "Greens-3-#e5f5e0 #a1d99b #31a354\n"
  "Greens-4-#edf8e9 #bae4b3 #74c476 #238b45\n"
  "Greens-5-#edf8e9 #bae4b3 #74c476 #31a354 #006d2c\n"
  "Greens-6-#edf8e9 #c7e9c0 #a1d99b #74c476 #31a354 #006d2c\n"
  "Greens-7-#edf8e9 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #005a32\n"
  "Greens-8-#f7fcf5 #e5f5e0 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #005a32\n"
  "Greens-9-#f7fcf5 #e5f5e0 #c7e9c0 #a1d99b #74c476 #41ab5d #238b45 #006d2c #00441b\n"
  "Greys-3-#f0f0f0 #bdbdbd #636363\n"
  "Greys-4-#f7f7f7 #cccccc #969696 #525252\n"
  "Greys-5-#f7f7f7 #cccccc #969696 #636363 #252525\n"
  "Greys-6-#f7f7f7 #d9d9d9 #bdbdbd #969696 #636363 #252525\n"
  "Greys-7-#f7f7f7 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525\n"
  "Greys-8-#ffffff #f0f0f0 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525\n"
  "Greys-9-#ffffff #f0f0f0 #d9d9d9 #bdbdbd #969696 #737373 #525252 #252525 #000000\n"
  "YlOrRd-3-#ffeda0 #feb24c #f03b20\n"
  "YlOrRd-4-#ffffb2 #fecc5c #fd8d3c #e31a1c\n"
  "YlOrRd-5-#ffffb2 #fecc5c #fd8d3c #f03b20 #bd0026\n"
  "YlOrRd-6-#ffffb2 #fed976 #feb24c #fd8d3c #f03b20 #bd0026\n"
  "YlOrRd-7-#ffffb2 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #b10026\n"
  "YlOrRd-8-#ffffcc #ffeda0 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #b10026\n"
  "YlOrRd-9-#ffffcc #ffeda0 #fed976 #feb24c #fd8d3c #fc4e2a #e31a1c #bd0026 #800026\n"
  "Set1-3-#e41a1c #377eb8 #4daf4a\n"
  "Set1-4-#e41a1c #377eb8 #4daf4a #984ea3\n"
  "Set1-5-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00\n"
  "Set1-6-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33\n"
  "Set1-7-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628\n"
  "Set1-8-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628 #f781bf\n"
  "Set1-9-#e41a1c #377eb8 #4daf4a #984ea3 #ff7f00 #ffff33 #a65628 #f781bf #999999\n";

const char *VlmColorBrewerPalette::BREWER_STRING = DEFAULT_BREWER_TABLE;

namespace
{
  struct Variant
  {
    QString name;
    int count = 0;
    QStringList colors;
  };

  // the well-formed lines of the table; malformed lines are skipped
  QList<Variant> readTable()
  {
    QList<Variant> variants;
    if ( !VlmColorBrewerPalette::BREWER_STRING )
      return variants;
    const QStringList lines = QString::fromLatin1( VlmColorBrewerPalette::BREWER_STRING ).split( '\n' );
    for ( const QString &line : lines )
    {
      const QStringList parts = line.trimmed().split( '-' );
      if ( parts.count() != 3 || parts.at( 0 ).isEmpty() )
        continue;
      bool ok = false;
      Variant v;
      v.name = parts.at( 0 );
      v.count = parts.at( 1 ).toInt( &ok );
      v.colors = parts.at( 2 ).split( ' ', Qt::SkipEmptyParts );
      if ( ok && v.count > 0 )
        variants << v;
    }
    return variants;
  }
}

QStringList VlmColorBrewerPalette::listSchemes()
{
  QStringList names;
  for ( const Variant &v : readTable() )
  {
    if ( !names.contains( v.name ) )
      names << v.name;
  }
  return names;
}

QList<int> VlmColorBrewerPalette::listSchemeVariants( const QString &schemeName )
{
  QList<int> variants;
  for ( const Variant &v : readTable() )
  {
    if ( v.name == schemeName && !variants.contains( v.count ) )
      variants << v.count;
  }
  return variants;
}

QList<QColor> VlmColorBrewerPalette::listSchemeColors( const QString &schemeName, int colors )
{
  QList<QColor> result;
  for ( const Variant &v : readTable() )
  {
    if ( v.name != schemeName || v.count != colors )
      continue;
    for ( const QString &text : v.colors )
    {
      const QColor c( text );
      if ( c.isValid() )
        result << c;
    }
    break;
  }
  return result;
}
