/*
 * Forwards each call to one virtual method of a metadata object or validator; the XML pair wraps
 * its call in a QDomDocument that lives only for that call. A null object to call on gives false,
 * null or an empty string.
 */
#include "vlmmetadataprobe.h"

#include "vlmabstractmetadatabase.h"
#include "vlmmetadataxml.h"

#include <QDomDocument>
#include <QDomElement>

bool VlmMetadataProbe::validate( const VlmAbstractMetadataBaseValidator *validator, const VlmAbstractMetadataBase *metadata,
                                 QList<VlmAbstractMetadataBaseValidator::ValidationResult> &results )
{
  // Null metadata is passed on, so the validator has to deal with it.
  return validator && validator->validate( metadata, results );
}

VlmAbstractMetadataBase *VlmMetadataProbe::clone( const VlmAbstractMetadataBase *metadata )
{
  return metadata ? metadata->clone() : nullptr;
}

QString VlmMetadataProbe::writeXml( const VlmAbstractMetadataBase *metadata )
{
  if ( !metadata )
    return QString();
  QDomDocument document;
  QDomElement root = document.createElement( QStringLiteral( "resourceMetadata" ) );
  document.appendChild( root );
  if ( !metadata->writeMetadataXml( root, document ) )
    return QString();
  return document.toString();
}

bool VlmMetadataProbe::readXml( VlmAbstractMetadataBase *metadata, const QString &xml )
{
  if ( !metadata )
    return false;
  QDomDocument document;
  QString error;
  // The shared parser refuses bad or too deeply nested text before the metadata is touched.
  if ( !VlmMetadataXml::parseDocument( xml.toUtf8(), document, error ) )
    return false;
  return metadata->readMetadataXml( document.documentElement() );
}
