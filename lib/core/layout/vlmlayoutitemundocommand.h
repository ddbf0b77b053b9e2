#ifndef VLMLAYOUTITEMUNDOCOMMAND_H
#define VLMLAYOUTITEMUNDOCOMMAND_H

#include "velm_core.h"
#include "vlmlayoutundocommand.h"

#include <QPointer>
#include <QStringList>

class VlmLayout;
class VlmLayoutItem;

/**
 * The undo command of a layout item: its states are the item's XML. Restoring a state finds
 * the item by its unique id, recreating it through the item registry when it is gone.
 */
class VELM_CORE_EXPORT VlmLayoutItemUndoCommand : public VlmAbstractLayoutUndoCommand
{
  public:
    VlmLayoutItemUndoCommand( VlmLayoutItem *item, const QString &text, int id = 0, QUndoCommand *parent = nullptr );

    bool mergeWith( const QUndoCommand *command ) override;
    void saveState( QDomDocument &stateDoc ) const override;
    void restoreState( QDomDocument &stateDoc ) override;

    QString itemUuid() const { return mItemUuid; }

  protected:
    //! Creates the item again from its XML (a state document) and adds it to the layout.
    VlmLayoutItem *recreateItem( const QDomDocument &stateDoc );
    //! Deletes the item of this command from the layout, if it is there.
    void deleteItem();

    QPointer<VlmLayout> mLayout;
    QString mItemUuid;
    int mItemType = 0;
};

//! Undoes the deletion of an item: undo recreates it from its XML, redo deletes it again.
class VELM_CORE_EXPORT VlmLayoutItemDeleteUndoCommand : public VlmLayoutItemUndoCommand
{
  public:
    VlmLayoutItemDeleteUndoCommand( VlmLayoutItem *item, const QString &text, int id = 0, QUndoCommand *parent = nullptr );
    bool mergeWith( const QUndoCommand * ) override { return false; }
    void undo() override;
    void redo() override;

  private:
    bool mFirstRun = true;
};

//! Undoes the addition of an item: undo deletes it, redo recreates it from its XML.
class VELM_CORE_EXPORT VlmLayoutItemAddItemCommand : public VlmLayoutItemUndoCommand
{
  public:
    VlmLayoutItemAddItemCommand( VlmLayoutItem *item, const QString &text, int id = 0, QUndoCommand *parent = nullptr );
    bool containsChange() const override { return true; }
    bool mergeWith( const QUndoCommand * ) override { return false; }
    void undo() override;
    void redo() override;

  private:
    bool mFirstRun = true;
};

//! Undoes a change of the stacking order of a layout's items.
class VELM_CORE_EXPORT VlmLayoutZOrderUndoCommand : public VlmAbstractLayoutUndoCommand
{
  public:
    VlmLayoutZOrderUndoCommand( VlmLayout *layout, const QString &text, QUndoCommand *parent = nullptr );
    void saveState( QDomDocument &stateDoc ) const override;
    void restoreState( QDomDocument &stateDoc ) override;

  private:
    QPointer<VlmLayout> mLayout;
};

#endif // VLMLAYOUTITEMUNDOCOMMAND_H
