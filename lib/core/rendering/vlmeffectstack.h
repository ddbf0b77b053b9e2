#ifndef VLMEFFECTSTACK_H
#define VLMEFFECTSTACK_H

#include "velm_core.h"
#include "vlmpainteffect.h"

#include <QList>

/**
 * A paint effect that chains other effects: each one renders the source in turn, and its
 * draw mode decides whether its result is drawn, passed on as the new source for the
 * following effects, or both. The stack owns its effects.
 */
class VELM_CORE_EXPORT VlmEffectStack : public VlmPaintEffect
{
  public:
    VlmEffectStack() = default;
    VlmEffectStack( const VlmEffectStack &other );
    //! A stack of one effect: a clone of \a effect, which stays with its owner.
    explicit VlmEffectStack( const VlmPaintEffect &effect );
    VlmEffectStack &operator=( const VlmEffectStack &rhs );
    ~VlmEffectStack() override;

    //! An empty effect stack; the map is ignored.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );

    QString type() const override { return QStringLiteral( "effectStack" ); }
    VlmEffectStack *clone() const override;
    bool saveProperties( QDomDocument &doc, QDomElement &element ) const override;
    bool readProperties( const QDomElement &element ) override;
    //! Always an empty map: the effects save themselves.
    QMap<QString, QString> properties() const override;
    //! The map is ignored.
    void readProperties( const QMap<QString, QString> &props ) override;

    //! Appends an effect to the end of the stack, which takes ownership of it.
    void appendEffect( VlmPaintEffect *effect );
    //! Inserts an effect at the position (clamped to the ends); the stack takes ownership.
    bool insertEffect( int index, VlmPaintEffect *effect );
    //! Replaces the effect at the position, deleting the old one; false (effect not taken) for a bad index.
    bool changeEffect( int index, VlmPaintEffect *effect );
    //! Removes the effect at the position and hands it to the caller; null for a bad index.
    VlmPaintEffect *takeEffect( int index );
    //! The stack's own list of effects.
    QList<VlmPaintEffect *> *effectList() { return &mEffectList; }
    //! Number of effects in the stack.
    int count() const { return mEffectList.count(); }
    //! The effect at the position, or null.
    VlmPaintEffect *effect( int index ) const;

  protected:
    void draw( VlmRenderContext &context ) override;

  private:
    QList<VlmPaintEffect *> mEffectList;
};

#endif // VLMEFFECTSTACK_H
