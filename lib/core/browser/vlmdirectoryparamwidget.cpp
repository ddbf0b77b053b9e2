/*
 * Reads a directory once, on construction, and turns each entry into a row of texts. A right click
 * builds a menu with one action per column, and triggering an action calls showHideColumn(), which
 * finds the column again through its header text. Later changes in the directory do not reach the
 * rows.
 */
#include "vlmdirectoryparamwidget.h"
#include "vlmdeletionnotice.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>

VlmDirectoryParamWidget::VlmDirectoryParamWidget( const QString &path, QWidget *parent )
  : QTreeWidget( parent )
{
  setRootIsDecorated( false );

  const QStringList labels { tr( "Name" ), tr( "Size" ), tr( "Date" ), tr( "Permissions" ), tr( "Owner" ), tr( "Group" ), tr( "Type" ) };
  setHeaderLabels( labels );

  // An unreadable or missing directory gives no rows.
  const QDir dir( path );
  // Dot files are included; folders come before files, each group sorted by name regardless of
  // case.
  const QFileInfoList entries = dir.entryInfoList( QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                                   QDir::Name | QDir::DirsFirst | QDir::IgnoreCase );
  QList<QTreeWidgetItem *> rows;
  rows.reserve( entries.size() );
  for ( const QFileInfo &fi : entries )
  {
    QStringList texts;
    texts << fi.fileName();
    texts << ( fi.isDir() ? QString() : QLocale().formattedDataSize( fi.size() ) );
    texts << fi.lastModified().toString( Qt::ISODate );

    QString perm;
    // Nine characters in the order owner, group, other: a file with mode 640 gives "rw-r-----".
    perm += fi.permission( QFile::ReadOwner ) ? 'r' : '-';
    perm += fi.permission( QFile::WriteOwner ) ? 'w' : '-';
    perm += fi.permission( QFile::ExeOwner ) ? 'x' : '-';
    perm += fi.permission( QFile::ReadGroup ) ? 'r' : '-';
    perm += fi.permission( QFile::WriteGroup ) ? 'w' : '-';
    perm += fi.permission( QFile::ExeGroup ) ? 'x' : '-';
    perm += fi.permission( QFile::ReadOther ) ? 'r' : '-';
    perm += fi.permission( QFile::WriteOther ) ? 'w' : '-';
    perm += fi.permission( QFile::ExeOther ) ? 'x' : '-';
    texts << perm;
    texts << fi.owner() << fi.group();

    QString type;
    // The link test comes first because isDir() and isFile() follow links: a link to a folder is
    // shown as "link", though its size is blank like a folder's. An entry that is none of the
    // three, such as a socket, keeps an empty type.
    if ( fi.isSymLink() )
      type = tr( "link" );
    else if ( fi.isDir() )
      type = tr( "folder" );
    else if ( fi.isFile() )
      type = tr( "file" );
    texts << type;

    // handed out by itemFromIndex() while the widget owns it: it tells of its deletion
    QTreeWidgetItem *item = new VlmNoticed<QTreeWidgetItem>( texts );
    // The row's text holds only the file name, so the full path is kept as data on the first
    // column.
    item->setData( 0, Qt::UserRole, fi.absoluteFilePath() );
    rows << item;
  }
  addTopLevelItems( rows );

  // Widths are fitted after the rows are added, since they depend on the contents.
  for ( int i = 0; i < columnCount(); ++i )
    resizeColumnToContents( i );
}

void VlmDirectoryParamWidget::mousePressEvent( QMouseEvent *event )
{
  if ( !event )
    return;
  // Other buttons need the base class for selection; a right press stops here and leaves the
  // selection alone.
  if ( event->button() != Qt::RightButton )
  {
    QTreeWidget::mousePressEvent( event );
    return;
  }

  // One checkable action a column; the menu deletes itself once closed.
  QMenu *menu = new QMenu( this );
  menu->setObjectName( QStringLiteral( "columnMenu" ) );
  menu->setAttribute( Qt::WA_DeleteOnClose );
  QTreeWidgetItem *header = headerItem();
  for ( int i = 0; i < columnCount(); ++i )
  {
    QAction *action = menu->addAction( header->text( i ) );
    action->setCheckable( true );
    action->setChecked( !isColumnHidden( i ) );
    connect( action, &QAction::triggered, this, &VlmDirectoryParamWidget::showHideColumn );
  }
  // popup() returns at once, so the menu has to outlive this function and is created on the heap.
  menu->popup( event->globalPos() );
}

void VlmDirectoryParamWidget::showHideColumn()
{
  QAction *action = qobject_cast<QAction *>( sender() );
  if ( !action )
    return;

  QTreeWidgetItem *header = headerItem();
  for ( int i = 0; i < columnCount(); ++i )
  {
    // The text is the only link between action and column, so the header labels must differ from
    // each other.
    if ( header->text( i ) == action->text() )
    {
      setColumnHidden( i, !isColumnHidden( i ) );
      return;
    }
  }
}
