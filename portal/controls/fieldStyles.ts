/** Tailwind classes shared by text fields and picker triggers so they line up in forms. */
export function fieldClasses(options: { size?: 'sm' | 'md'; error?: boolean; disabled?: boolean }): string {
  return [
    'w-full rounded-lg border shadow-xs transition-colors outline-none',
    'placeholder:text-slate-400 focus-visible:ring-2 focus:ring-2',
    options.size === 'sm' ? 'h-8 px-2.5 text-sm' : 'h-10 px-3 text-sm',
    options.error
      ? 'border-red-500 focus:border-red-500 focus:ring-red-200'
      : 'border-slate-300 hover:border-slate-400 focus:border-brand-600 focus:ring-brand-100',
    options.disabled ? 'cursor-not-allowed bg-slate-100 text-slate-500 hover:border-slate-300' : 'bg-white text-slate-800',
  ].join(' ')
}
