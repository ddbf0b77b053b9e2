/*
 * Builds the HTML tables that show a layer's metadata, one section at a time and in no required
 * order. Each section method reads the formatter's own copy of the metadata, opens a table, fills
 * it with the help of the shared helpers and returns the whole string, so nothing is kept between
 * calls. Raw text is escaped once, where it becomes HTML; pieces that are HTML already, such as
 * lists and links, are passed on as they are. Escaping such a piece again would show its markup as
 * text.
 */
#include "vlmlayermetadataformatter.h"

#include <QObject>
#include <QUrl>

namespace
{
  // Also replaces the double quote, so the result fits inside the quoted attribute that urlHtml()
  // writes. Call it once per text: a second pass would escape the ampersands of the first.
  QString esc( const QString &text )
  {
    return text.toHtmlEscaped();
  }

  //! The escaped \a url as a link when its scheme is one a browser may safely follow, else as text.
  QString urlHtml( const QString &url )
  {
    // The scheme is compared in lower case after outer blanks are dropped, so a leading space or
    // capitals do not change the choice. A value such as "readme.txt" has no scheme and comes out
    // as plain text.
    const QString scheme = QUrl( url.trimmed() ).scheme().toLower();
    static const QStringList safe { QStringLiteral( "http" ), QStringLiteral( "https" ), QStringLiteral( "ftp" ),
                                    QStringLiteral( "file" ), QStringLiteral( "mailto" ) };
    // The target is trimmed, while the visible text keeps the value as it was entered.
    if ( safe.contains( scheme ) )
      return QStringLiteral( "<a href=\"%1\">%2</a>" ).arg( esc( url.trimmed() ), esc( url ) );
    return esc( url );
  }

  // Escapes the label but inserts valueHtml as it stands, so the caller must have escaped raw text
  // in it. One arg() call fills both markers in a single pass; with chained calls, "%2" inside a
  // label would be taken for a marker.
  QString row( const QString &label, const QString &valueHtml )
  {
    return QStringLiteral( "<tr><td class=\"highlight\">%1</td><td>%2</td></tr>\n" ).arg( esc( label ), valueHtml );
  }

  // Takes raw text and escapes each item itself. No items give an empty string instead of an empty
  // list, so the cell stays blank; an item that is empty still gets its bullet.
  QString listHtml( const QStringList &items )
  {
    QString html;
    for ( const QString &item : items )
      html += QStringLiteral( "<li>%1</li>" ).arg( esc( item ) );
    return html.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( html );
  }

  // An invalid time gives an empty string; a caller that wants a word in its place tests the
  // validity first, as the temporal extent does.
  QString dateTimeHtml( const QDateTime &dt )
  {
    return dt.isValid() ? esc( dt.toString( Qt::ISODate ) ) : QString();
  }

  // Joins identifier and description: "EPSG:4326" and "WGS 84" give "EPSG:4326 - WGS 84". If one
  // is empty or both are the same, the text appears once.
  QString crsHtml( const VlmCoordinateReferenceSystem &crs )
  {
    if ( !crs.isValid() )
      return esc( QObject::tr( "Invalid CRS" ) );
    QString text = crs.authid();
    const QString description = crs.description();
    if ( !description.isEmpty() && description != text )
      text = text.isEmpty() ? description : QStringLiteral( "%1 - %2" ).arg( text, description );
    return esc( text );
  }

  // Fifteen significant digits are for display: 0.1 prints as 0.1, without a tail of rounding
  // digits.
  QString number( double v )
  {
    return QString::number( v, 'g', 15 );
  }
}

QString VlmLayerMetadataFormatter::accessSectionHtml() const
{
  // A field that is not set still gets its row, with an empty value cell, so this table has the
  // same four rows for every layer.
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  html += row( QObject::tr( "Fees" ), esc( mMetadata.fees() ) );
  html += row( QObject::tr( "Licenses" ), listHtml( mMetadata.licenses() ) );
  html += row( QObject::tr( "Rights" ), listHtml( mMetadata.rights() ) );
  QString constraints;
  const VlmLayerMetadata::ConstraintList list = mMetadata.constraints();
  for ( const VlmLayerMetadata::Constraint &c : list )
    constraints += QStringLiteral( "<li><strong>%1</strong>: %2</li>" ).arg( esc( c.type ), esc( c.constraint ) );
  html += row( QObject::tr( "Constraints" ), constraints.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( constraints ) );
  html += QLatin1String( "</table>\n" );
  return html;
}

QString VlmLayerMetadataFormatter::contactsSectionHtml() const
{
  const VlmAbstractMetadataBase::ContactList contacts = mMetadata.contacts();
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  if ( contacts.isEmpty() )
  {
    html += QStringLiteral( "<tr><td>%1</td></tr>\n" ).arg( esc( QObject::tr( "No contact yet." ) ) );
  }
  else
  {
    int i = 1;
    for ( const VlmAbstractMetadataBase::Contact &contact : contacts )
    {
      // The counter rises here, once per contact, so headings read Contact 1, Contact 2 and so on
      // in the order of the metadata.
      html += QStringLiteral( "<tr><th colspan=\"2\">%1</th></tr>\n" ).arg( esc( QObject::tr( "Contact %1" ).arg( i++ ) ) );
      html += row( QObject::tr( "Name" ), esc( contact.name ) );
      html += row( QObject::tr( "Position" ), esc( contact.position ) );
      html += row( QObject::tr( "Organization" ), esc( contact.organization ) );
      html += row( QObject::tr( "Role" ), esc( contact.role ) );
      // Without the test an empty value would become a link to a bare "mailto:". The prefix is
      // part of the visible text too, as urlHtml() shows the whole value.
      html += row( QObject::tr( "Email" ), contact.email.isEmpty() ? QString() : urlHtml( QStringLiteral( "mailto:" ) + contact.email ) );
      html += row( QObject::tr( "Voice" ), esc( contact.voice ) );
      html += row( QObject::tr( "Fax" ), esc( contact.fax ) );
      QString addresses;
      for ( const VlmAbstractMetadataBase::Address &a : contact.addresses )
      {
        QStringList parts;
        // Empty parts are skipped so that no blank lines appear. Each part is escaped before the
        // join, because the line breaks between them have to stay markup.
        for ( const QString &p : { a.type, a.address, a.postalCode, a.city, a.administrativeArea, a.country } )
        {
          if ( !p.isEmpty() )
            parts << esc( p );
        }
        addresses += QStringLiteral( "<li>%1</li>" ).arg( parts.join( QLatin1String( "<br>" ) ) );
      }
      html += row( QObject::tr( "Addresses" ), addresses.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( addresses ) );
    }
  }
  html += QLatin1String( "</table>\n" );
  return html;
}

QString VlmLayerMetadataFormatter::extentSectionHtml( const bool showSpatialExtent ) const
{
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  html += row( QObject::tr( "CRS" ), crsHtml( mMetadata.crs() ) );

  // Turning this off removes the spatial row only; the reference system and the temporal extent
  // are shown either way.
  if ( showSpatialExtent )
  {
    const QList<VlmLayerMetadata::SpatialExtent> spatialExtents = mMetadata.extent().spatialExtents();
    QString spatial;
    for ( const VlmLayerMetadata::SpatialExtent &s : spatialExtents )
    {
      spatial += QStringLiteral( "<li>%1: %2<br>X %3 - %4, Y %5 - %6, Z %7 - %8</li>" )
                 .arg( esc( QObject::tr( "CRS" ) ), crsHtml( s.extentCrs ),
                       number( s.bounds.xMinimum() ), number( s.bounds.xMaximum() ),
                       number( s.bounds.yMinimum() ), number( s.bounds.yMaximum() ),
                       number( s.bounds.zMinimum() ), number( s.bounds.zMaximum() ) );
    }
    html += row( QObject::tr( "Spatial Extent" ), spatial.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( spatial ) );
  }

  const QList<VlmDateTimeRange> temporalExtents = mMetadata.extent().temporalExtents();
  QString temporal;
  for ( const VlmDateTimeRange &range : temporalExtents )
  {
    // For an instant the begin is enough. Otherwise each end is tested on its own: a valid begin
    // with no end shows the begin, a dash and "unbounded".
    if ( range.isInstant() )
      temporal += QStringLiteral( "<li>%1: %2</li>" ).arg( esc( QObject::tr( "Instant" ) ), dateTimeHtml( range.begin() ) );
    else
      temporal += QStringLiteral( "<li>%1 - %2</li>" ).arg( range.begin().isValid() ? dateTimeHtml( range.begin() ) : esc( QObject::tr( "unbounded" ) ),
                                                             range.end().isValid() ? dateTimeHtml( range.end() ) : esc( QObject::tr( "unbounded" ) ) );
  }
  html += row( QObject::tr( "Temporal Extent" ), temporal.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( temporal ) );
  html += QLatin1String( "</table>\n" );
  return html;
}

QString VlmLayerMetadataFormatter::historySectionHtml() const
{
  const QStringList history = mMetadata.history();
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  if ( history.isEmpty() )
    html += QStringLiteral( "<tr><td>%1</td></tr>\n" ).arg( esc( QObject::tr( "No history yet." ) ) );
  int i = 1;
  // The entry's text goes in last, so marker characters such as "%2" inside it are not replaced.
  for ( const QString &item : history )
    html += QStringLiteral( "<tr><td class=\"highlight\">%1</td><td>%2</td></tr>\n" ).arg( i++ ).arg( esc( item ) );
  html += QLatin1String( "</table>\n" );
  return html;
}

QString VlmLayerMetadataFormatter::identificationSectionHtml() const
{
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  html += row( QObject::tr( "Identifier" ), esc( mMetadata.identifier() ) );
  html += row( QObject::tr( "Parent Identifier" ), esc( mMetadata.parentIdentifier() ) );
  html += row( QObject::tr( "Title" ), esc( mMetadata.title() ) );
  html += row( QObject::tr( "Type" ), esc( mMetadata.type() ) );
  html += row( QObject::tr( "Language" ), esc( mMetadata.language() ) );
  html += row( QObject::tr( "Abstract" ), esc( mMetadata.abstract() ) );
  html += row( QObject::tr( "Categories" ), esc( mMetadata.categories().join( QLatin1String( ", " ) ) ) );

  QString keywords;
  const VlmAbstractMetadataBase::KeywordMap map = mMetadata.keywords();
  // The values of one key are joined before escaping and share one bullet behind the bold key.
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
    keywords += QStringLiteral( "<li><strong>%1</strong>: %2</li>" ).arg( esc( it.key() ), esc( it.value().join( QLatin1String( ", " ) ) ) );
  html += row( QObject::tr( "Keywords" ), keywords.isEmpty() ? QString() : QStringLiteral( "<ul>%1</ul>" ).arg( keywords ) );
  html += QLatin1String( "</table>\n" );
  return html;
}

QString VlmLayerMetadataFormatter::linksSectionHtml() const
{
  const VlmAbstractMetadataBase::LinkList links = mMetadata.links();
  QString html = QStringLiteral( "<table class=\"list-view\">\n" );
  if ( links.isEmpty() )
  {
    html += QStringLiteral( "<tr><td>%1</td></tr>\n" ).arg( esc( QObject::tr( "No links yet." ) ) );
  }
  else
  {
    // The header and the link rows must keep the same order of seven columns. The URL cell alone
    // goes through urlHtml(), as it may become a link.
    html += QStringLiteral( "<tr><th>%1</th><th>%2</th><th>%3</th><th>%4</th><th>%5</th><th>%6</th><th>%7</th></tr>\n" )
            .arg( esc( QObject::tr( "Name" ) ), esc( QObject::tr( "Type" ) ), esc( QObject::tr( "URL" ) ), esc( QObject::tr( "Description" ) ),
                  esc( QObject::tr( "Format" ) ), esc( QObject::tr( "MIME Type" ) ), esc( QObject::tr( "Size" ) ) );
    for ( const VlmAbstractMetadataBase::Link &link : links )
    {
      html += QStringLiteral( "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td><td>%7</td></tr>\n" )
              .arg( esc( link.name ), esc( link.type ), urlHtml( link.url ), esc( link.description ),
                    esc( link.format ), esc( link.mimeType ), esc( link.size ) );
    }
  }
  html += QLatin1String( "</table>\n" );
  return html;
}
