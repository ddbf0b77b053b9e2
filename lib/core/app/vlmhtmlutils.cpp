/*
 * Joins strings into one HTML bullet list; no values give an empty list element.
 */
#include "vlmhtmlutils.h"

QString VlmHtmlUtils::buildBulletList( const QStringList &values )
{
  QString s( QStringLiteral( "<ul>" ) );
  for ( const QString &v : values )
    s += QStringLiteral( "<li>%1</li>" ).arg( v );
  s += QLatin1String( "</ul>" );
  return s;
}
