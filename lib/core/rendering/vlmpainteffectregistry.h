#ifndef VLMPAINTEFFECTREGISTRY_H
#define VLMPAINTEFFECTREGISTRY_H

#include "velm_core.h"

#include <QDomElement>
#include <QMap>
#include <QString>
#include <QStringList>

class VlmPaintEffect;
class VlmPaintEffectWidget;

/**
 * The description of a paint effect type: its unique name and its user-visible name; it
 * creates effects of the type from a property map.
 */
class VELM_CORE_EXPORT VlmPaintEffectAbstractMetadata
{
  public:
    VlmPaintEffectAbstractMetadata( const QString &name, const QString &visibleName );
    virtual ~VlmPaintEffectAbstractMetadata() = default;

    //! The unique string naming the effect type.
    QString name() const { return mName; }
    //! The user-visible name of the effect type.
    QString visibleName() const { return mVisibleName; }
    //! Creates an effect of this type from a property map; the caller owns it.
    virtual VlmPaintEffect *createPaintEffect( const QMap<QString, QString> &map ) = 0;
    //! The configuration widget of the effect type; none without a user interface.
    virtual VlmPaintEffectWidget *createWidget() { return nullptr; }

  protected:
    QString mName;
    QString mVisibleName;
};

typedef VlmPaintEffect *( *VlmPaintEffectCreateFunc )( const QMap<QString, QString> & );

//! The metadata of a built-in effect type: a function creates the effects.
class VELM_CORE_EXPORT VlmPaintEffectMetadata : public VlmPaintEffectAbstractMetadata
{
  public:
    VlmPaintEffectMetadata( const QString &name, const QString &visibleName, VlmPaintEffectCreateFunc createFunc );
    VlmPaintEffect *createPaintEffect( const QMap<QString, QString> &map ) override;

  private:
    VlmPaintEffectCreateFunc mCreateFunc = nullptr;
};

/**
 * The registry of the available paint effect types: creates effects by type name or from a
 * saved element, lists the known types, makes the default effect stack and accepts new types.
 * The application-wide registry comes from VlmApplication::paintEffectRegistry().
 */
class VELM_CORE_EXPORT VlmPaintEffectRegistry
{
  public:
    //! A registry holding the built-in effect types.
    VlmPaintEffectRegistry();
    ~VlmPaintEffectRegistry();

    //! The registered metadata of the type, or null; the registry keeps it.
    VlmPaintEffectAbstractMetadata *effectMetadata( const QString &name ) const;
    //! Registers a new effect type; the registry takes ownership when it returns true (a null
    //! metadata or a name already registered is refused and stays with the caller).
    bool addEffectType( VlmPaintEffectAbstractMetadata *metadata );
    //! A new effect of the named type from the property map, or null.
    VlmPaintEffect *createEffect( const QString &name, const QMap<QString, QString> &properties = QMap<QString, QString>() ) const;
    //! A new effect from an element written by an effect's saveProperties(), or null.
    VlmPaintEffect *createEffect( const QDomElement &element ) const;
    //! The names of the known effect types.
    QStringList effects() const;
    //! A new effect stack of the default effects, all disabled but the draw-source effect.
    static VlmPaintEffect *defaultStack();
    //! True when \a effect matches the default effect stack.
    static bool isDefaultStack( VlmPaintEffect *effect );

  private:
    VlmPaintEffectRegistry( const VlmPaintEffectRegistry & ) = delete;
    VlmPaintEffectRegistry &operator=( const VlmPaintEffectRegistry & ) = delete;

    QMap<QString, VlmPaintEffectAbstractMetadata *> mMetadata;
    QStringList mOrder;
};

#endif // VLMPAINTEFFECTREGISTRY_H
