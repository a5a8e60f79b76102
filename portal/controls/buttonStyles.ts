export type ButtonVariant = 'primary' | 'secondary' | 'danger' | 'ghost'
/** The popup's confirm button also comes in the warning and success colours. */
export type ButtonTone = ButtonVariant | 'warning' | 'success'
export type ButtonSize = 'sm' | 'md' | 'lg'

const variants: Record<ButtonTone, string> = {
  primary: 'bg-brand-600 text-white hover:bg-brand-700 active:bg-brand-800 focus-visible:ring-brand-200',
  secondary: 'border border-slate-300 bg-white text-slate-700 hover:bg-slate-50 active:bg-slate-100 focus-visible:ring-slate-300',
  danger: 'bg-red-600 text-white hover:bg-red-700 active:bg-red-800 focus-visible:ring-red-300',
  ghost: 'bg-transparent text-slate-600 hover:bg-slate-100 active:bg-slate-200 focus-visible:ring-slate-300',
  warning: 'bg-amber-500 text-white hover:bg-amber-600 active:bg-amber-700 focus-visible:ring-amber-300',
  success: 'bg-green-600 text-white hover:bg-green-700 active:bg-green-800 focus-visible:ring-green-300',
}

const sizes: Record<ButtonSize, string> = {
  sm: 'h-8 px-3 text-sm gap-1.5',
  md: 'h-10 px-4 text-sm gap-2',
  lg: 'h-12 px-5 text-base gap-2',
}

const squareSizes: Record<ButtonSize, string> = {
  sm: 'h-8 w-8 text-sm',
  md: 'h-10 w-10 text-sm',
  lg: 'h-12 w-12 text-base',
}

export function buttonClasses(variant: ButtonTone, size: ButtonSize, square: boolean): string {
  return [
    'inline-flex shrink-0 items-center justify-center rounded-lg font-medium transition-colors select-none',
    'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-offset-1',
    'disabled:cursor-not-allowed disabled:opacity-50',
    variants[variant] ?? variants.primary,
    (square ? squareSizes : sizes)[size] ?? (square ? squareSizes.md : sizes.md),
  ].join(' ')
}
