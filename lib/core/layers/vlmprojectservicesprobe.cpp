/*
 * Drives translators, storage back-ends and archives through their virtual methods, with the
 * caller supplying the objects. Project content passes through an in-memory QBuffer instead of a
 * file, and each read or write gets a fresh context. A null registry, storage or archive yields an
 * empty or false result.
 */
#include "vlmprojectservicesprobe.h"
#include "vlmarchive.h"
#include "vlmmessagelog.h"
#include "vlmprojectstorage.h"
#include "vlmprojectstorageregistry.h"
#include "vlmreadwritecontext.h"

#include <QBuffer>

QString VlmProjectServicesProbe::translate( const VlmReadWriteContext &context, const QString &contextName, const QString &sourceText )
{
  const VlmProjectTranslator *translator = context.projectTranslator();
  return translator ? translator->translate( contextName, sourceText ) : sourceText;
}

QByteArray VlmProjectServicesProbe::readProject( VlmProjectStorageRegistry *registry, const QString &uri )
{
  VlmProjectStorage *storage = registry ? registry->projectStorageFromUri( uri ) : nullptr;
  if ( !storage )
    return QByteArray();
  QBuffer buffer;
  // Opened for both directions because the back-end writes into the buffer and readAll() then
  // reads from it.
  buffer.open( QIODevice::ReadWrite );
  VlmReadWriteContext context;
  const bool ok = storage->readProject( uri, &buffer, context );
  // Taken before the result is checked, so messages from a failed read are logged too.
  const QList<VlmReadWriteContext::ReadWriteMessage> messages = context.takeMessages();
  for ( const VlmReadWriteContext::ReadWriteMessage &message : messages )
    VlmMessageLog::logMessage( message.message(), QStringLiteral( "Project" ), message.level() );
  // readAll() starts at the current position, so a back-end that did not seek back to 0 would
  // yield nothing after its own writing.
  return ok ? buffer.readAll() : QByteArray();
}

bool VlmProjectServicesProbe::writeProject( VlmProjectStorageRegistry *registry, const QString &uri, const QByteArray &content )
{
  VlmProjectStorage *storage = registry ? registry->projectStorageFromUri( uri ) : nullptr;
  if ( !storage )
    return false;
  QBuffer buffer;
  // The data has to be set before opening, because QBuffer ignores setData() while it is open.
  buffer.setData( content );
  buffer.open( QIODevice::ReadOnly );
  VlmReadWriteContext context;
  return storage->writeProject( uri, &buffer, context );
}

// These are real calls, not a dry run: a back-end may open its dialogs, and the rename may
// actually move the project.
QVariantMap VlmProjectServicesProbe::askStorage( VlmProjectStorage *storage, const QString &uri )
{
  QVariantMap answers;
  if ( !storage )
    return answers;
  answers.insert( QStringLiteral( "type" ), storage->type() );
  answers.insert( QStringLiteral( "visibleName" ), storage->visibleName() );
  answers.insert( QStringLiteral( "showLoadGui" ), storage->showLoadGui() );
  answers.insert( QStringLiteral( "showSaveGui" ), storage->showSaveGui() );
  answers.insert( QStringLiteral( "listProjects" ), storage->listProjects( uri ) );
  answers.insert( QStringLiteral( "renameProject" ), storage->renameProject( uri, uri + QStringLiteral( "-renamed" ) ) );
  VlmProjectStorage::Metadata metadata;
  // A marker: if "metadataName" still reads "untouched" in the answers, the back-end did not fill
  // in the name.
  metadata.name = QStringLiteral( "untouched" );
  answers.insert( QStringLiteral( "readProjectStorageMetadata" ), storage->readProjectStorageMetadata( uri, metadata ) );
  answers.insert( QStringLiteral( "metadataName" ), metadata.name );
  answers.insert( QStringLiteral( "lastModified" ), metadata.lastModified );
  return answers;
}

bool VlmProjectServicesProbe::unzip( VlmArchive *archive, const QString &zipFilename )
{
  return archive && archive->unzip( zipFilename );
}
