#ifndef VLMDIRECTORYPARAMWIDGET_H
#define VLMDIRECTORYPARAMWIDGET_H

#include "velm_core.h"

#include <QString>
#include <QTreeWidget>

class QMouseEvent;

/**
 * A tree widget listing the entries of a directory, one row each, with the columns
 * "Name", "Size", "Date", "Permissions", "Owner", "Group" and "Type". A right click on the
 * widget offers a menu in which each column can be shown or hidden.
 */
class VELM_CORE_EXPORT VlmDirectoryParamWidget : public QTreeWidget
{
    Q_OBJECT

  public:
    VlmDirectoryParamWidget( const QString &path, QWidget *parent = nullptr );

  protected:
    //! Shows the column menu on a right click; other presses go to the tree widget.
    void mousePressEvent( QMouseEvent *event ) override;

  public slots:
    //! Shows or hides the column named by the action that sent the call; does nothing when called directly.
    void showHideColumn();
};

#endif // VLMDIRECTORYPARAMWIDGET_H
